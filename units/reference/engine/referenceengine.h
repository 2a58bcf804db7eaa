// The reference instrument's sound engine: a polyphonic synthesizer (32
// voices, the Voices parameter sets 1 to 64) with band-limited saw/pulse and
// two-operator FM sources, a resonant low-pass per voice, two envelopes,
// per-channel expression (MPE) and smoothed parameters. Plain C++, no
// platform or plug-in dependencies.
//
// One patch plays on all 16 channels. The MPE zones (mpezones.h) decide
// which channels' controls reach a note: in a zone, the zone master's
// channel controls, pan, expression and sustain pedal reach the notes of
// every member channel, combined with each note's own channel's
// (combineWithMaster in channelstate.h says how); outside one, each channel
// plays with its own alone. Until an MPE Configuration Message says
// otherwise, channel 0 (MIDI channel 1) is the master of a lower zone of
// the 15 other channels. Portamento stays with its own channel.
//
// Threads. prepare, reset, setParameter, setParameterValues, handleMidi and
// render belong to one thread at a time (the render thread once rendering
// runs); none of them but prepare allocates, locks or waits, and prepare
// does not allocate either. parameter, parameterValues and activeVoiceCount
// read atomics and may be called from any thread (each value is whole, but a
// set read while the render thread loads a preset may mix old and new).
// The first engine of a process builds the shared oscillator tables in its
// constructor (a few milliseconds): construct engines off the render thread.
//
// Timing. Every call takes effect at the present position of the stream:
// to place a MIDI message or a parameter value at a sample offset within a
// block, render up to that offset, apply it, and render on. A note starts at
// exactly that sample; parameter values are smoothed (about 10 ms) and
// reach the voices at the next control tick (every kControlInterval samples
// of the stream, counted across render calls, so the output does not depend
// on how a block is split).
#pragma once

#include "channelstate.h"
#include "midiparser.h"
#include "mpezones.h"
#include "parametertable.h"
#include "voice.h"
#include "voicecontext.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Pelmora::reference {

// All parameter values, in kParameterTable order (index = parameterIndex).
using ParameterValues = std::array<float, kParameterCount>;

// What one voice is doing, for inspection and tests.
struct VoiceInfo
{
    bool active {false};
    int channel {0};
    int note {0};
    bool keyDown {false};
    bool sustained {false}; // key up, held by the sustain pedal
    bool releasing {false};
    float frequencyHz {0.f}; // the oscillator's present frequency
    float level {0.f};       // the amp envelope, 0 to 1
};

class ReferenceEngine
{
public:
    static constexpr int kMaxVoiceCount = kMaxPolyphony;
    static constexpr double kDefaultSampleRate = 48000.0;
    // Longest portamento, at control change 5 value 127.
    static constexpr float kMaxPortamentoSeconds = 2.f;

    ReferenceEngine ();

    // Sets the sample rate (values that are not finite or outside 8 kHz to
    // 768 kHz keep the previous one) and resets. maxFrames is only recorded:
    // render accepts any frame count.
    void prepare (double sampleRate, int maxFrames);
    // Silences every voice at once and forgets the notes played and the
    // smoothing history. Parameter values stay, and so do the controller
    // settings received by MIDI (pan, sustain pedal, portamento), since the
    // host that sent them will not send them again.
    void reset ();

    double sampleRate () const { return rate; }
    int maxFrames () const { return maximumFrames; }

    // Unknown addresses are ignored; values are clamped into range, indexed
    // values rounded, NaN ignored. Setting kPreset loads that preset's values
    // (presetValues) into the other global parameters, every time.
    void setParameter (ParameterAddress address, float value);
    // The value at an address, 0 for unknown addresses.
    float parameter (ParameterAddress address) const;

    // The whole set, for the unit's full state; restoring stores each value
    // as given (clamped), without loading the preset the set names, since
    // the set already holds what the preset and later edits made of it.
    ParameterValues parameterValues () const;
    void setParameterValues (const ParameterValues& values);
    static ParameterValues defaultParameterValues ();

    // MIDI 1.0 bytes, one or more messages, running status allowed: note on
    // (velocity 0 is note off), note off, control change 5 (portamento time),
    // 10 (pan), 11 (expression), 64 (sustain), 65 (portamento on/off), 84
    // (portamento control), 120 (all sound off) and 123 (all notes off), and
    // the registered parameters (101/100 select, 6/38 data entry; 99/98
    // deselect) pitch bend sensitivity (0, per channel) and the MPE
    // Configuration Message (6, on channel 0 or 15); others are ignored.
    // Expression (pitch bend, pressure, modulation...) arrives as parameters.
    void handleMidi (const uint8_t* bytes, int length);

    // Renders frames samples of the present state. channels[0] gets the left
    // signal, channels[1] the right, further channels silence; with a single
    // channel it gets the mono mix. Null channel pointers are skipped.
    void render (float* const* channelBuffers, int channelCount, int frames);
    void render (float* left, float* right, int frames);

    int activeVoiceCount () const { return activeVoices.load (std::memory_order_relaxed); }
    VoiceInfo voiceInfo (int voiceIndex) const;
    // The zones as the last configuration message left them (render thread).
    const MpeZones& mpeZones () const { return zones; }
    // A channel's pitch bend range in semitones (render thread).
    float bendRange (int channel) const;

private:
    static constexpr int kRenderChunk = 256;

    void storeValue (int index, float value);
    void applyGlobal (int address, float value);
    void loadPreset (int presetIndex);
    void noteOn (int channel, int note, int velocity);
    void noteOff (int channel, int note);
    void controlChange (int channel, int controller, int value);
    void dataEntry (int channel, int value, bool fine);
    void setBendRange (int channel, float semitones);
    void configureZone (int masterChannel, int memberCount);
    bool pedalHolds (int channel) const;
    void setPolyphony (int voiceCount);
    Voice& voiceForNote (int channel, int note);
    ChannelExpression expressionOf (int channel) const;
    bool channelIsSounding (int channel) const;
    bool zoneIsSounding (int masterChannel) const;

    void updateCoefficients ();
    void updateEnvelopeShapes ();
    void controlTick ();
    void refreshContext ();
    void renderChunk (int frames);
    void countActiveVoices ();

    double rate {kDefaultSampleRate};
    int maximumFrames {0};

    std::array<std::atomic<float>, kParameterCount> values;
    // Global parameters as they are smoothed: the cutoff as log2 Hz, the
    // volume as linear gain, the rest in their own units.
    std::array<float, kGlobalParameterCount> globalTarget {};
    std::array<float, kGlobalParameterCount> globalSmoothed {};
    bool envelopesChanged {true};

    std::array<ChannelState, kChannelCount> channels {};
    // Each channel's controls combined with the master channel's, as of the
    // last control tick that found a voice sounding on it.
    std::array<ChannelExpression, kChannelCount> expressions {};
    std::array<Voice, kMaxVoiceCount> voices {};
    int polyphony {kDefaultPolyphony};
    MpeZones zones;
    uint64_t noteCounter {0};
    MidiParser midiParser;

    VoiceContext context;
    float globalSmoothingCoef {1.f};
    float channelSmoothingCoef {1.f};
    float lfoPhase {0.f};
    int samplesUntilTick {0};
    float outputGain {0.f};
    float outputGainStep {0.f};
    float outputGainGoal {0.f}; // where the output gain's present ramp ends

    std::array<float, kRenderChunk> mixLeft {};
    std::array<float, kRenderChunk> mixRight {};
    std::atomic<int> activeVoices {0};
};

} // namespace Pelmora::reference
