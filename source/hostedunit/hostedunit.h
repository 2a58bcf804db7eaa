// HostedUnit: the one object through which every call into the hosted audio
// unit passes. It loads the unit, forwards the unit's parameter reports to a
// listener, drives rendering and parameter scheduling, carries the unit's
// full state as bytes and obtains the unit's view.
//
// Callbacks that may outlive a call (the loading task, a pending view
// request) share ownership of the record of the loaded unit, never hold the HostedUnit
// itself; the parameter observer holds the record weakly.
#pragma once

#include "uniteventsink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The unit's view crosses this seam by pointer only; the platform's own
// header (platform/appkit.h) stays with the code that uses the view.
namespace Pelmora::platform {
class NSView;
}

namespace Pelmora {

// One parameter of the unit's tree.
struct HostedParameterInfo
{
    uint64_t address {0};
    std::string identifier;  // UTF-8 bytes as the unit gives them
    std::string displayName; // UTF-8 bytes as the unit gives them
    float minValue {0.f};
    float maxValue {0.f};
    float value {0.f};

    // How the unit presents the value, for hosts that show it as text; none
    // of it changes how values travel.
    uint32_t unit {0};                     // the platform's AudioUnitParameterUnit
    std::string unitName;                  // UTF-8, the name the unit gives its unit; may be empty
    uint32_t flags {0};                    // the platform's AudioUnitParameterOptions
    std::vector<std::string> valueStrings; // UTF-8, the names of the values from minValue on
};

// How a host should show a parameter's value: as a number, as the name of
// one of its values (an indexed parameter), or as on or off (a boolean one).
enum class HostedValueStyle
{
    number,
    indexed,
    boolean,
};
HostedValueStyle valueStyle (const HostedParameterInfo& info);

// The short name a host shows beside the number ("Hz", "dB", "%"...): the
// unit's own name for a custom unit, the usual name of a known unit, and
// empty for units that have none (generic, indexed, boolean, ratios...).
std::string unitLabel (const HostedParameterInfo& info);

using ParameterListener = std::function<void (uint64_t address, float value)>;
// view: the unit's view or null; preferred size.
using ViewCompletion = std::function<void (platform::NSView* view, int32_t width, int32_t height)>;

class HostedUnit final : public UnitEventSink
{
public:
    HostedUnit ();
    ~HostedUnit ();
    HostedUnit (const HostedUnit&) = delete;
    HostedUnit& operator= (const HostedUnit&) = delete;

    // Loading and the listener. loadUnit is called once per object; it waits
    // at most timeoutMs, turning the calling thread's run loop meanwhile. A
    // unit that arrives after the wait gave up is dropped.
    LoadResult loadUnit (uint32_t componentType, uint32_t componentSubType, uint32_t componentManufacturer,
                         int32_t timeoutMs);
    void setParameterListener (ParameterListener listener);

    // Render resources and rendering. render hands the unit at most
    // kMaxRenderChannels output buffers; further output channels are zeroed.
    static constexpr int32_t kMaxRenderChannels = 64;
    bool allocateRenderResources (int32_t maxFrames, int32_t inputChannels, int32_t outputChannels, double sampleRate);
    void deallocateRenderResources ();
    bool render (float** inputs, int32_t inputChannelCount, float** outputs, int32_t outputChannelCount,
                 int32_t frameCount);
    // Whether render resources are allocated: events are then scheduled into
    // the coming render rather than applied at once (or dropped).
    bool hasRenderResources () const;

    // The events of the block about to be rendered (UnitEventSink). Both go
    // to the unit at the render time stamp's sample time plus the offset,
    // so every offset of any block size lands exactly; negative offsets
    // count as 0. Without render resources a parameter value takes effect
    // at once and a MIDI message is dropped. The answer says which happened
    // (hostedunitstatus.h).
    ScheduleStatus scheduleParameter (uint64_t address, int32_t offset, float value) override;
    ParameterLane parameterLane () noexcept override;
    ScheduleStatus scheduleMIDI (const uint8_t* bytes, int32_t length, int32_t offset) override;

    // Parameter tree access.
    std::vector<HostedParameterInfo> listParameters () const;

    // Full state. getFullStateBlob writes the unit's state into `blob`
    // (emptied first; left empty unless the result is done). A caller must
    // not save "no state" in place of a state that is notWritable.
    StateResult getFullStateBlob (std::vector<uint8_t>& blob) const;
    StateResult setFullStateBlob (const std::vector<uint8_t>& blob);

    // View controller; call on the main thread. The completion runs exactly
    // once per request: at once without a unit, otherwise when the unit
    // answers, on the thread it answers on.
    void requestViewController (const ViewCompletion& completion);

    // Sample position of the next block to be rendered.
    double renderSampleTime () const;

    struct Record; // hostedunitrecord.h

private:
    // The tests' way inside (the record), defined by the tests alone.
    friend struct HostedUnitTestAccess;

    std::shared_ptr<Record> sharedRecord;
};

} // namespace Pelmora
