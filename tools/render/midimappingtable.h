// The plug-in's MIDI mapping, asked once for every channel and controller
// before rendering (as hosts ask when they load a plug-in), and answered
// from memory while the render runs.
#pragma once

#include "rendersupport/hostmessages.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <array>
#include <cstdint>

namespace Pelmora::render {

constexpr int kMidiChannelCount = 16;
// Controllers 0..127, kAfterTouch (128) and kPitchBend (129).
constexpr int kMappedControllerCount = Pelmora::render::kControllerPitchBend + 1;
// The event input bus whose assignments are asked for.
constexpr Steinberg::int32 kMappedEventBus = 0;

class MidiMappingTable
{
public:
    // mapping may be null: then nothing is mapped.
    explicit MidiMappingTable (Steinberg::Vst::IMidiMapping* mapping);

    bool lookup (int16_t channel, int16_t controller, uint32_t& paramId) const;
    int assignmentCount () const { return assignments; }

    // For toHostMessage; refers to this table, which must outlive it.
    Pelmora::render::MidiMappingLookup asLookup () const;

private:
    struct Entry
    {
        bool mapped = false;
        uint32_t paramId = 0;
    };
    std::array<Entry, size_t {kMidiChannelCount} * kMappedControllerCount> entries {};
    int assignments = 0;
};

} // namespace Pelmora::render
