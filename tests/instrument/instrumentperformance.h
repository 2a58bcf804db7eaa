// A performance played into one instance of the built bundle as a host
// plays it: notes as note events, MIDI controllers through the instance's
// MIDI mapping as parameter points, unit parameters as points of their own,
// each at its frame, rendered block by block at 48 kHz into a stereo signal.
#pragma once

#include "support/hostreads.h"
#include "support/plugininstance.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <cstdint>
#include <vector>

namespace Pelmora::InstrumentTests {

constexpr double kSampleRate = 48000.0;

struct PerformanceEvent
{
    enum Kind
    {
        noteOn,
        noteOff,
        controller, // number: a VST3 controller number (7, kPitchBend...), mapped by the instance
        parameter,  // number: a parameter ID, set directly
    };
    int32_t frame;
    Kind kind;
    int16_t channel;
    uint32_t number;
    double value; // velocity or normalized value, 0 to 1
};

struct StereoSignal
{
    std::vector<float> left;
    std::vector<float> right;
};

// Plays the events (in order of their frames) and renders frames samples.
// Fails the test when the instance cannot be made or set up, or a
// controller is not mapped.
StereoSignal perform (const Pelmora::Test::PluginClass& pluginClass, const std::vector<PerformanceEvent>& events,
                      int32_t frames);

// Points that set the reference instrument's global parameters to the
// values given in its own units, at frame 0.
struct UnitValue
{
    uint64_t address;
    float value;
};
std::vector<PerformanceEvent> unitValues (const std::vector<UnitValue>& values);

// A plain sine: the FM carrier alone, unfiltered, at a steady level.
std::vector<PerformanceEvent> sinePatch ();

double rms (const std::vector<float>& samples, size_t begin);
// The frequency of a steady tone from its rising zero crossings.
double zeroCrossingFrequency (const std::vector<float>& samples, size_t begin);

// The plug-in class with the given plainVariant flag.
const Pelmora::Test::PluginClass& pluginClass (bool plainVariant);

} // namespace Pelmora::InstrumentTests
