// What a fake unit saw in its render calls: frame counts, time stamps,
// buffers, scheduled events and pulled input. Storage is fixed in size so
// that recording never allocates on the render thread; calls beyond the
// capacity are counted but not kept. Read it while no render runs.
#pragma once

#include "platform/auaudiounit.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Pelmora::FakeUnits {

struct RecordedEvent
{
    platform::AURenderEventType type {};
    platform::AUEventSampleTime sampleTime {0};
    // Parameter events.
    platform::AUParameterAddress address {0};
    platform::AUValue value {0.f};
    platform::AUAudioFrameCount rampDuration {0};
    // MIDI events.
    uint8_t cable {0};
    uint16_t length {0};
    std::array<uint8_t, 3> bytes {};
};

struct RecordedRender
{
    static constexpr size_t kMaxBuffers = 8;

    platform::AUAudioFrameCount frameCount {0};
    double sampleTime {0.0};
    uint32_t timeStampFlags {0};
    platform::AudioUnitRenderActionFlags actionFlags {0};
    platform::NSInteger outputBusNumber {0};
    uint32_t bufferCount {0};
    std::array<void*, kMaxBuffers> bufferData {};
    std::array<uint32_t, kMaxBuffers> bufferByteSize {};
    std::array<uint32_t, kMaxBuffers> bufferChannels {};
    bool hadPullInputBlock {false};
    bool pulledInput {false};
    platform::AUAudioUnitStatus pullStatus {0};
    // This render's events: events()[firstEvent, firstEvent + eventCount).
    size_t firstEvent {0};
    size_t eventCount {0};
};

class RenderRecording
{
public:
    static constexpr size_t kMaxRenders = 512;
    static constexpr size_t kMaxEvents = 8192;

    void clear () noexcept
    {
        renderTotal = 0;
        eventTotal = 0;
    }

    // Number of render calls and events seen, kept or not.
    size_t renderCount () const noexcept { return renderTotal; }
    size_t eventCount () const noexcept { return eventTotal; }

    // Kept calls and events, in order.
    const RecordedRender& render (size_t index) const { return renders.at (index); }
    const RecordedRender& lastRender () const { return renders.at (keptRenders () - 1); }
    size_t keptRenders () const noexcept { return renderTotal < kMaxRenders ? renderTotal : kMaxRenders; }
    const RecordedEvent& event (size_t index) const { return events.at (index); }
    size_t keptEvents () const noexcept { return eventTotal < kMaxEvents ? eventTotal : kMaxEvents; }

    // Render-thread side.
    RecordedRender* beginRender () noexcept
    {
        RecordedRender* slot = renderTotal < kMaxRenders ? &renders[renderTotal] : nullptr;
        ++renderTotal;
        if (slot)
        {
            *slot = RecordedRender {};
            slot->firstEvent = eventTotal;
        }
        return slot;
    }
    void addEvent (RecordedRender* render, const platform::AURenderEvent& event) noexcept;

private:
    std::array<RecordedRender, kMaxRenders> renders {};
    std::array<RecordedEvent, kMaxEvents> events {};
    size_t renderTotal {0};
    size_t eventTotal {0};
};

} // namespace Pelmora::FakeUnits
