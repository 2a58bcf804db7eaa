// One voice: a band-limited saw/pulse oscillator and a two-operator FM pair,
// mixed, through a resonant low-pass, shaped by an amp envelope; a second
// envelope moves the cutoff and the FM index. The voice plays with the
// controls the engine hands it (its channel's, combined with the master
// channel's), so each channel's own controls move only its own notes, which
// is what makes per-note (MPE) expression work.
#pragma once

#include "channelstate.h"
#include "envelope.h"
#include "sawtables.h"
#include "statevariablefilter.h"
#include "voicecontext.h"

#include <cstdint>

namespace Pelmora::reference {

struct NoteStart
{
    int channel {0};
    int note {60};
    int velocity {100};
    float glideFromNote {-1.f}; // negative: no glide
    float glideSeconds {0.f};
    uint64_t order {0}; // increases with every note, for stealing the oldest
};

class Voice
{
public:
    // Starts a note. A voice that is still sounding (stolen or retriggered)
    // keeps its phases, filter and envelope level, and moves to the new note
    // within one control tick, so the change does not click.
    void start (const NoteStart& note, const VoiceContext& context, const ChannelExpression& channel);

    // The key went up; with the channel's sustain pedal down the note holds.
    void noteOff (bool sustainPedalDown);
    // The pedal went up: a note held only by it starts its release.
    void releaseSustained ();
    // Fades out within a few milliseconds (all sound off).
    void silence ();
    void clear ();

    // Control tick: new targets for pitch, filter and gain, reached linearly
    // over the next kControlInterval samples (at once when snap is set).
    void control (const VoiceContext& context, const ChannelExpression& channel, bool snap);

    // Adds frames samples into left and right; frames must not run past the
    // next control tick.
    void render (float* left, float* right, int frames, const VoiceContext& context);

    bool isActive () const { return !signal.amp.isIdle (); }
    bool isKeyDown () const { return keyDown; }
    bool isSustained () const { return sustained; }
    bool isReleasing () const { return signal.amp.isReleasing (); }
    int channel () const { return note.channel; }
    int noteNumber () const { return note.note; }
    uint64_t order () const { return note.order; }
    float level () const { return signal.amp.level (); }
    // The oscillator's present frequency, bend, glide and vibrato included.
    float frequencyHz (float sampleRate) const { return signal.increment.value * sampleRate; }

private:
    struct Ramp
    {
        float value {0.f};
        float step {0.f};

        void moveTo (float target, bool snap)
        {
            if (snap)
            {
                value = target;
                step = 0.f;
            }
            else
                step = (target - value) * (1.f / kControlInterval);
        }
        float advance () { return value += step; }
    };

    float currentPitch (const VoiceContext& context, const ChannelExpression& channel);

    NoteStart note;
    bool keyDown {false};
    bool sustained {false};
    float glidePitch {60.f};
    float glideStepPerTick {0.f};

    // Everything the sample loop changes, kept together so that render can
    // work on a local copy held in registers: the output buffers are floats
    // too, and through them the compiler would have to assume that every
    // store may change the voice.
    struct Signal
    {
        Envelope amp;
        Envelope mod;
        StateVariableFilter filter;
        SawTables::Selection sawTables {};

        float oscPhase {0.f};
        float carrierPhase {0.f};
        float modulatorPhase {0.f};

        Ramp increment;        // oscillator, cycles per sample
        Ramp carrierIncrement; // FM carrier (detuned against the oscillator)
        Ramp modulatorIncrement;
        Ramp modulationDepth; // FM index in cycles
        Ramp shape;
        Ramp pulseWidth;
        Ramp fmMix;
        Ramp warpedCutoff;
        Ramp damping;
        Ramp gainLeft;
        Ramp gainRight;
    };
    Signal signal;
};

} // namespace Pelmora::reference
