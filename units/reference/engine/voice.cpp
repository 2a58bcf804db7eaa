/*
 * Plays one note by splitting the work into two rates. At each control tick the pitch, timbre and
 * gain targets are worked out from the note, the shared context and the channel's expression, and
 * handed to ramps in the voice's signal state. The per-sample loop then only advances those ramps
 * and the envelopes, and adds its output to the caller's buffers. Starting a note runs a control
 * step itself, so tables and ramps are set before the first sample is rendered.
 */
#include "voice.h"

#include "oscillatormath.h"

#include <algorithm>
#include <cmath>

namespace Pelmora::reference {

namespace {

constexpr float kVoiceGain = 0.5f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kInverseTwoPi = 1.f / kTwoPi;
constexpr float kMinCutoffHz = 20.f;
// FM sidebands stay below this fraction of the sample rate: the index is
// limited so that the last significant sideband, carrier plus
// (1.2 index + 4) modulator frequencies, does not pass it.
constexpr float kFmBandEdge = 0.5f;
// Sidebands n > 1.2 index + 4 carry less than about -50 dB each.
constexpr float kFmSidebandsPerIndex = 1.2f;
constexpr float kFmSidebandMargin = 4.f;
// Notes whose oscillator gets near half the sample rate fade out over this
// band of increments instead of aliasing.
constexpr float kNyquistFadeStart = 0.40f;
constexpr float kNyquistFadeEnd = 0.48f;
// Staying below 1 also lets render wrap each phase with a single subtraction.
constexpr float kMaxIncrement = 0.49f;
constexpr float kKeyTrackCentreNote = 60.f;
constexpr float kSpreadCentreNote = 64.f;

// Equal temperament around note 69 = 440 Hz; fractional notes are fine, and note 60 gives 440 *
// 2^(-0.75), about 261.6 Hz.
float noteToHz (float note)
{
    return 440.f * std::exp2 ((note - 69.f) * (1.f / 12.f));
}

} // namespace

// A voice taken over while still sounding keeps its phases and filter memory and ramps to the new
// settings, since a reset in mid-signal would click. From silence everything is cleared and the
// ramps snap, so nothing slides in from the previous note.
void Voice::start (const NoteStart& newNote, const VoiceContext& context, const ChannelExpression& channel)
{
    const bool fromSilence = !isActive ();
    note = newNote;
    keyDown = true;
    sustained = false;

    if (fromSilence)
    {
        signal.oscPhase = signal.carrierPhase = signal.modulatorPhase = 0.f;
        signal.filter.clear ();
        signal.amp.clear ();
        signal.mod.clear ();
    }
    signal.amp.start ();
    signal.mod.start ();

    const float target = static_cast<float> (note.note);
    if (note.glideFromNote >= 0.f && note.glideSeconds > 0.f)
    {
        glidePitch = note.glideFromNote;
        // Semitones per control tick: the distance divided by the number of ticks in the glide
        // time. The control call below already takes the first step.
        glideStepPerTick = (target - glidePitch) * kControlInterval / (note.glideSeconds * context.sampleRate);
    }
    else
    {
        glidePitch = target;
        glideStepPerTick = 0.f;
    }
    control (context, channel, fromSilence);
}

void Voice::noteOff (bool sustainPedalDown)
{
    keyDown = false;
    if (sustainPedalDown)
    {
        // The envelopes stay unreleased until releaseSustained.
        sustained = true;
        return;
    }
    signal.amp.release ();
    signal.mod.release ();
}

void Voice::releaseSustained ()
{
    // Without this test, lifting the pedal would also release notes whose keys are still held.
    if (!sustained)
        return;
    sustained = false;
    signal.amp.release ();
    signal.mod.release ();
}

// Ends the note through the envelopes' quick release, so the voice needs further rendering to
// finish; clear stops it at once.
void Voice::silence ()
{
    keyDown = false;
    sustained = false;
    signal.amp.quickRelease ();
    signal.mod.quickRelease ();
}

void Voice::clear ()
{
    keyDown = false;
    sustained = false;
    signal.amp.clear ();
    signal.mod.clear ();
    signal.filter.clear ();
}

// Advances the glide as a side effect, so it must run just once per control tick.
float Voice::currentPitch (const VoiceContext& context, const ChannelExpression& channel)
{
    const float target = static_cast<float> (note.note);
    if (glideStepPerTick != 0.f)
    {
        glidePitch += glideStepPerTick;
        // True once a rising glide reaches the target or a falling one passes below it; the pitch
        // then lands exactly on the note.
        if ((glideStepPerTick > 0.f) == (glidePitch >= target))
        {
            glidePitch = target;
            glideStepPerTick = 0.f;
        }
    }
    const float vibrato = context.lfo * context.vibratoCents * 0.01f * channel.control (kModulation);
    return glidePitch + channel.bendSemitones + vibrato;
}

void Voice::control (const VoiceContext& context, const ChannelExpression& channel, bool snap)
{
    // A filter driven to overflow would stay silent for good; start it afresh.
    if (!signal.filter.isFinite ())
        signal.filter.clear ();
    const float pitch = currentPitch (context, channel);
    const float inverseRate = 1.f / context.sampleRate;
    const float oscIncrement = std::min (noteToHz (pitch) * inverseRate, kMaxIncrement);
    const float carrier = std::min (oscIncrement * std::exp2 (context.detuneCents * (1.f / 1200.f)), kMaxIncrement);
    const float modulator = carrier * context.fmRatio;
    const float modLevel = signal.mod.level ();

    const float wantedIndex = context.fmIndex * (1.f - context.fmEnvAmount + context.fmEnvAmount * modLevel) +
                              context.breathIndex * channel.control (kBreath);
    // With carrier 0.01 and modulator 0.02 the limit is (0.49 / 0.02 - 4) / 1.2, about 17. With
    // 0.1 and 0.2 it would be negative, so it becomes 0 and the carrier stays a plain sine.
    const float indexLimit =
        std::max (((kFmBandEdge - carrier) / modulator - kFmSidebandMargin) / kFmSidebandsPerIndex, 0.f);
    const float index = std::clamp (wantedIndex, 0.f, indexLimit);

    // Summed in octaves (log2 Hz), so each source scales the frequency by a ratio. Full key
    // tracking adds one octave at note 72, and timbre is neutral at 0.5.
    const float cutoffOctaves =
        context.cutoffOctaves + context.keyTrack * (pitch - kKeyTrackCentreNote) * (1.f / 12.f) +
        context.filterEnvOctaves * modLevel + context.pressureOctaves * channel.control (kPressure) +
        context.timbreOctaves * (channel.control (kTimbre) - 0.5f) * 2.f;
    const float cutoffHz = std::clamp (std::exp2 (cutoffOctaves), kMinCutoffHz, context.maxCutoffHz);

    const float velocity = static_cast<float> (note.velocity) * (1.f / 127.f);
    // At full sensitivity velocity 64 gives about 0.25; at zero sensitivity every velocity gives
    // 1.
    const float velocityGain = 1.f - context.velocitySensitivity * (1.f - velocity * velocity);
    // Channel volume and expression both act on the square of their value,
    // as General MIDI's volume curve does.
    const float volume = channel.control (kChannelVolume) * channel.expression;
    const float tremolo = 1.f - context.tremoloDepth * channel.control (kFoot) * 0.5f * (1.f + context.lfo);
    const float nyquistFade = std::clamp (
        (kNyquistFadeEnd - std::max (oscIncrement, carrier)) / (kNyquistFadeEnd - kNyquistFadeStart), 0.f, 1.f);
    const float gain = kVoiceGain * velocityGain * volume * volume * tremolo * nyquistFade;

    const float spread = context.stereoSpread * (static_cast<float> (note.note) - kSpreadCentreNote) /
                         kSpreadCentreNote;
    const float pan = std::clamp (channel.pan + spread, -1.f, 1.f);
    // Equal-power pan: the angle runs over a quarter cycle.
    const float angle = (pan + 1.f) * 0.125f;

    // Tables for the higher of the increments this tick moves between, so
    // that a rising pitch cannot carry harmonics past the limit.
    signal.sawTables =
        context.sawTables->select (snap ? oscIncrement : std::max (oscIncrement, signal.increment.value));
    signal.increment.moveTo (oscIncrement, snap);
    signal.carrierIncrement.moveTo (carrier, snap);
    signal.modulatorIncrement.moveTo (std::min (modulator, kMaxIncrement), snap);
    // The index is in radians, while the phases count cycles.
    signal.modulationDepth.moveTo (index * kInverseTwoPi, snap);
    signal.shape.moveTo (context.oscShape, snap);
    signal.pulseWidth.moveTo (context.pulseWidth, snap);
    signal.fmMix.moveTo (context.fmMix, snap);
    signal.warpedCutoff.moveTo (StateVariableFilter::warpedCutoff (cutoffHz, context.sampleRate), snap);
    signal.damping.moveTo (StateVariableFilter::damping (context.resonance), snap);
    signal.gainLeft.moveTo (gain * sin2pi (angle + 0.25f), snap);
    signal.gainRight.moveTo (gain * sin2pi (angle), snap);
}

void Voice::render (float* left, float* right, int frames, const VoiceContext& context)
{
    // The loop works on a copy, which has to be stored back at both exits.
    Signal s = signal;
    for (int i = 0; i < frames; ++i)
    {
        const float amp = s.amp.next (context.ampShape);
        s.mod.next (context.modShape);
        if (s.amp.isIdle ())
        {
            signal = s;
            // Must follow the store, which would otherwise undo the clearing. The remaining frames
            // need no zeros, because render only adds to the buffers.
            clear ();
            return;
        }

        const float dt = s.increment.advance ();
        // The pulse is a saw a pulse width behind, minus this one.
        const float saw = SawTables::read (s.sawTables, s.oscPhase);
        float behind = s.oscPhase - s.pulseWidth.advance ();
        behind += behind < 0.f ? 1.f : 0.f;
        // At width 0.5 and phase 0.1 this reads the saw at 0.6: 0.2 - (-0.8) = 1. At phase 0.6 it
        // gives -1.
        const float pulse = SawTables::read (s.sawTables, behind) - saw;
        const float oscillator = saw + s.shape.advance () * (pulse - saw);

        const float modulatorOut = sin2pi (s.modulatorPhase);
        const float fm = sin2pi (s.carrierPhase + s.modulationDepth.advance () * modulatorOut);
        const float source = oscillator + s.fmMix.advance () * (fm - oscillator);

        const float filtered = s.filter.lowPass (source, s.warpedCutoff.advance (), s.damping.advance ());
        const float out = filtered * amp;
        left[i] += out * s.gainLeft.advance ();
        right[i] += out * s.gainRight.advance ();

        s.oscPhase += dt;
        s.oscPhase -= s.oscPhase >= 1.f ? 1.f : 0.f;
        s.carrierPhase += s.carrierIncrement.advance ();
        s.carrierPhase -= s.carrierPhase >= 1.f ? 1.f : 0.f;
        s.modulatorPhase += s.modulatorIncrement.advance ();
        s.modulatorPhase -= s.modulatorPhase >= 1.f ? 1.f : 0.f;
    }
    signal = s;
}

} // namespace Pelmora::reference
