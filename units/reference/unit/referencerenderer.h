// The unit's render side: the engine, driven block by block from the
// render thread.
//
// Each block first takes the values set through the tree since the last one,
// then walks the block's events in time order, rendering the engine up to
// each event's frame before applying it, so that notes, controllers and
// scheduled parameter values take effect at their sample. The engine renders
// into the renderer's own stereo window of up to kWindowFrames, which is copied
// into the host's buffer list (whatever its shape) each time it is full and
// at the end of the block, so the memory needed does not grow with the
// block size. Nothing here allocates, locks or waits once prepare has run.
#pragma once

#include "outputbuffers.h"
#include "unitparameters.h"

#include "engine/referenceengine.h"

#include "platform/auaudiounit.h"

#include <memory>
#include <vector>

namespace Pelmora::reference {

class ReferenceRenderer
{
public:
    explicit ReferenceRenderer (std::shared_ptr<UnitParameters> parameters);

    // Allocation time, on the host's controlling thread: sets up the engine
    // for the rate and the block size and makes the buffers; may throw
    // std::bad_alloc.
    void prepare (double sampleRate, platform::AUAudioFrameCount maxFrames, platform::AVAudioChannelCount channels);
    void release ();

    // The render thread's call, through the unit's internal render block.
    platform::AUAudioUnitStatus render (const platform::AudioTimeStamp& timestamp,
                                        platform::AUAudioFrameCount frameCount, platform::NSInteger outputBusNumber,
                                        platform::AudioBufferList* outputData,
                                        const platform::AURenderEvent* events) noexcept;

private:
    static constexpr uint32_t kWindowFrames = 1024;
    // Storage lent to buffers without any covers blocks up to this length.
    static constexpr uint32_t kMaxLentFrames = 8192;

    // Where the block's rendering stands: frames before `position` are
    // rendered, those before `windowStart` also written to the output.
    struct BlockProgress
    {
        platform::AudioBufferList* output;
        uint32_t position;
        uint32_t windowStart;
    };

    void takeChangedValues () noexcept;
    void applyEvent (const platform::AURenderEvent& event) noexcept;
    void applyScheduledValue (platform::AUParameterAddress address, platform::AUValue value) noexcept;
    void renderUpTo (BlockProgress& block, uint32_t frame) noexcept;
    void flushWindow (BlockProgress& block) noexcept;

    std::shared_ptr<UnitParameters> parameters;
    ReferenceEngine engine;
    platform::AUAudioFrameCount maximumFrames {0};
    uint32_t windowFrames {0}; // the length of left and right
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> lentSamples; // for buffers that come without storage
    ProvidedStorage lentStorage;
};

} // namespace Pelmora::reference
