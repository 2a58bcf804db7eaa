/*
 * The constructor asks the plug-in about each channel and controller pair once and keeps the
 * answers in one flat array, so lookups during the render read memory and make no plug-in call.
 */
#include "midimappingtable.h"

namespace Pelmora::render {

using namespace Steinberg;

namespace {

size_t entryIndex (int channel, int controller)
{
    // Row by row: channel 1, controller 7 lands at 1 * 130 + 7 = 137.
    return static_cast<size_t> (channel) * kMappedControllerCount + static_cast<size_t> (controller);
}

} // namespace

MidiMappingTable::MidiMappingTable (Vst::IMidiMapping* mapping)
{
    if (!mapping)
        return;
    for (int channel = 0; channel < kMidiChannelCount; ++channel)
    {
        for (int controller = 0; controller < kMappedControllerCount; ++controller)
        {
            Vst::ParamID id = Vst::kNoParamId;
            if (mapping->getMidiControllerAssignment (kMappedEventBus, static_cast<int16> (channel),
                                                      static_cast<Vst::CtrlNumber> (controller), id) != kResultTrue)
                continue;
            entries[entryIndex (channel, controller)] = {true, id};
            ++assignments;
        }
    }
}

bool MidiMappingTable::lookup (int16_t channel, int16_t controller, uint32_t& paramId) const
{
    // Checked before the index is formed, since channel 0 with controller 130 would otherwise land
    // on channel 1's controller 0.
    if (channel < 0 || channel >= kMidiChannelCount || controller < 0 || controller >= kMappedControllerCount)
        return false;
    const Entry& entry = entries[entryIndex (channel, controller)];
    if (!entry.mapped)
        return false;
    // Written on success alone; a caller's paramId keeps its value when nothing is mapped.
    paramId = entry.paramId;
    return true;
}

Pelmora::render::MidiMappingLookup MidiMappingTable::asLookup () const
{
    return [this] (int16_t channel, int16_t controller, uint32_t& paramId) {
        return lookup (channel, controller, paramId);
    };
}

} // namespace Pelmora::render
