#include "referenceengine.h"

#include "denormalguard.h"
#include "oscillatormath.h"
#include "presets.h"
#include "smoothing.h"

#include <algorithm>
#include <cmath>

namespace Pelmora::reference {

namespace {

// prepare ignores a rate outside these limits and keeps the one it had.
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 768000.0;
// Time constants of the exponential smoothing; smoothingCoef turns them into a coefficient per
// tick.
constexpr float kGlobalSmoothingSeconds = 0.01f;
constexpr float kChannelSmoothingSeconds = 0.005f;
constexpr float kMaxCutoffHz = 20000.f;
// Keeps the cutoff below half the sample rate. At 44100 Hz this gives 19845 Hz and is the tighter
// limit; at 48000 Hz it gives 21600, so kMaxCutoffHz applies instead.
constexpr float kMaxCutoffFraction = 0.45f; // of the sample rate

// Control-change numbers the engine acts on.
constexpr int kPortamentoTimeController = 5;
constexpr int kDataEntryController = 6;
constexpr int kPanController = 10;
constexpr int kExpressionController = 11;
constexpr int kDataEntryFineController = 38;
constexpr int kNonRegisteredFineController = 98;
constexpr int kNonRegisteredCoarseController = 99;
constexpr int kRegisteredFineController = 100;
constexpr int kRegisteredCoarseController = 101;
constexpr int kSustainController = 64;
constexpr int kPortamentoSwitchController = 65;
constexpr int kPortamentoControlController = 84;
constexpr int kAllSoundOffController = 120;
constexpr int kAllNotesOffController = 123;
// Switch controllers such as the sustain pedal count as off from 0 to 63 and on from 64 to 127.
constexpr int kSwitchOnValue = 64;

// The pitch bend ranges an MPE Configuration Message sets: the member
// channels' and the master channel's, as MPE defines them.
constexpr float kMemberBendRangeSemitones = 48.f;
constexpr float kMasterBendRangeSemitones = 2.f;
// The widest range registered parameter 0 may set.
constexpr float kMaxBendRangeSemitones = 96.f;

constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kControlChange = 0xB0;

// The output stays linear up to the knee and then bends smoothly towards
// full scale, which it never exceeds.
constexpr float kSoftClipKnee = 0.8f;

// Above the knee, tanh squeezes the excess into the remaining 0.2. Its slope is 1 at the knee, so
// the curve has no corner there. An input of 1.0 gives 0.8 + 0.2 * tanh (1), about 0.95, and
// infinity gives 1.0.
float softClip (float x)
{
    const float magnitude = std::fabs (x);
    if (magnitude <= kSoftClipKnee)
        return x;
    // NaN fails the comparison above and so arrives here; it becomes silence instead of reaching
    // the output.
    if (std::isnan (x))
        return 0.f;
    constexpr float kHeadroom = 1.f - kSoftClipKnee;
    const float bent = kSoftClipKnee + kHeadroom * std::tanh ((magnitude - kSoftClipKnee) / kHeadroom);
    return std::copysign (bent, x);
}

// The coefficient is for one tick, not one sample, so it depends on both kControlInterval and the
// rate and must be recomputed when either changes.
float smoothingCoef (float seconds, double sampleRate)
{
    return 1.f - static_cast<float> (std::exp (-kControlInterval / (seconds * sampleRate)));
}

// Relies on the amp and mod envelope addresses forming one unbroken run from kAmpAttack to
// kModRelease.
bool isEnvelopeParameter (int address)
{
    return address >= kAmpAttack && address <= kModRelease;
}

} // namespace

// The order matters: the defaults fill the targets, the coefficients follow from the rate, and
// reset then copies the targets into the smoothed values.
ReferenceEngine::ReferenceEngine ()
{
    setParameterValues (defaultParameterValues ());
    updateCoefficients ();
    reset ();
}

// An unsupported rate, NaN included, leaves the old one in force, but the engine is still reset.
// The coefficients come first because reset builds the envelope shapes and context from them and
// the rate.
void ReferenceEngine::prepare (double sampleRate, int maxFrames)
{
    if (std::isfinite (sampleRate) && sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate)
        rate = sampleRate;
    maximumFrames = std::max (maxFrames, 0);
    updateCoefficients ();
    reset ();
}

// Silences the voices and ends all smoothing at its targets, but leaves the parameter values
// alone. The smoothed values and the LFO phase must be set before refreshContext, which reads
// both.
void ReferenceEngine::reset ()
{
    for (auto& voice : voices)
        voice.clear ();
    for (auto& channel : channels)
    {
        channel.forgetNotes ();
        channel.snapSmoothing ();
    }
    midiParser.reset ();
    globalSmoothed = globalTarget;
    updateEnvelopeShapes ();
    lfoPhase = 0.f;
    refreshContext ();
    // Makes the first sample rendered after a reset start with a control tick.
    samplesUntilTick = 0;
    // Start and goal are equal and the step is zero, so the output begins at the set volume rather
    // than fading to it.
    outputGain = globalSmoothed[kVolume];
    outputGainGoal = outputGain;
    outputGainStep = 0.f;
    countActiveVoices ();
}

void ReferenceEngine::updateCoefficients ()
{
    context.sampleRate = static_cast<float> (rate);
    context.maxCutoffHz = std::min (kMaxCutoffHz, kMaxCutoffFraction * static_cast<float> (rate));
    globalSmoothingCoef = smoothingCoef (kGlobalSmoothingSeconds, rate);
    channelSmoothingCoef = smoothingCoef (kChannelSmoothingSeconds, rate);
    // Envelope shapes depend on the rate as well, so they are marked for rebuilding.
    envelopesChanged = true;
}

//------------------------------------------------------------------------
// Parameters

void ReferenceEngine::setParameter (ParameterAddress address, float value)
{
    // An unknown address gives a negative index. It and NaN are dropped without any change.
    const int index = parameterIndex (address);
    if (index < 0 || std::isnan (value))
        return;
    const float constrained = constrainParameterValue (kParameterTable[static_cast<size_t> (index)], value);
    // The preset number is stored before its values are loaded; loadPreset leaves that number
    // untouched.
    storeValue (index, constrained);
    if (index == kPreset)
        loadPreset (static_cast<int> (constrained));
}

// An unknown address reads as 0, which the caller can't tell from a parameter that is 0. Relaxed
// loads keep a single value whole but promise no order between different parameters.
float ReferenceEngine::parameter (ParameterAddress address) const
{
    const int index = parameterIndex (address);
    return index < 0 ? 0.f : values[static_cast<size_t> (index)].load (std::memory_order_relaxed);
}

// The values are loaded one at a time, so a change made meanwhile can show up in part of the
// result.
ParameterValues ReferenceEngine::parameterValues () const
{
    ParameterValues result {};
    for (size_t i = 0; i < result.size (); ++i)
        result[i] = values[i].load (std::memory_order_relaxed);
    return result;
}

// Goes through storeValue rather than setParameter, so that restoring kPreset does not load the
// preset over the other values being restored.
void ReferenceEngine::setParameterValues (const ParameterValues& newValues)
{
    for (int i = 0; i < kParameterCount; ++i)
        storeValue (i, constrainParameterValue (kParameterTable[static_cast<size_t> (i)],
                                                newValues[static_cast<size_t> (i)]));
}

ParameterValues ReferenceEngine::defaultParameterValues ()
{
    ParameterValues result {};
    for (size_t i = 0; i < result.size (); ++i)
        result[i] = kParameterTable[i].defaultValue;
    return result;
}

// Expects a valid index and a constrained value. Readers get the atomic copy in the parameter's
// own unit; the sound follows the target.
void ReferenceEngine::storeValue (int index, float value)
{
    values[static_cast<size_t> (index)].store (value, std::memory_order_relaxed);
    if (index < kGlobalParameterCount)
    {
        applyGlobal (index, value);
        return;
    }
    // Channel controls follow the globals in blocks of kChannelControlCount. Index
    // kGlobalParameterCount + kChannelControlCount + 1 is therefore control 1 of channel 1.
    const int channelOffset = index - kGlobalParameterCount;
    channels[static_cast<size_t> (channelOffset / kChannelControlCount)]
        .target[static_cast<size_t> (channelOffset % kChannelControlCount)] = value;
}

void ReferenceEngine::applyGlobal (int address, float value)
{
    switch (address)
    {
        case kCutoff: value = std::log2 (value); break;
        case kVolume: value = std::pow (10.f, value / 20.f); break;
        default: break;
    }
    globalTarget[static_cast<size_t> (address)] = value;
    if (isEnvelopeParameter (address))
        envelopesChanged = true;
    if (address == kPolyphony)
        setPolyphony (static_cast<int> (value));
}

// Voices past a smaller limit fade out as a stolen voice would.
void ReferenceEngine::setPolyphony (int voiceCount)
{
    polyphony = std::clamp (voiceCount, 1, kMaxVoiceCount);
    for (size_t v = static_cast<size_t> (polyphony); v < voices.size (); ++v)
        if (voices[v].isActive ())
            voices[v].silence ();
}

void ReferenceEngine::loadPreset (int presetIndex)
{
    for (const auto& entry : presetValues (presetIndex))
    {
        const int index = parameterIndex (entry.address);
        // Lets through only globals after kPreset: this keeps out unknown addresses (negative
        // index), the selector itself and the channel controls.
        if (index > kPreset && index < kGlobalParameterCount)
            storeValue (index, constrainParameterValue (kParameterTable[static_cast<size_t> (index)], entry.value));
    }
}

//------------------------------------------------------------------------
// MIDI

void ReferenceEngine::handleMidi (const uint8_t* bytes, int length)
{
    midiParser.parse (bytes, length, [this] (const MidiMessage& message) {
        switch (message.kind ())
        {
            case kNoteOn:
                // In MIDI, a note-on with velocity 0 means note-off.
                if (message.data2 == 0)
                    noteOff (message.channel (), message.data1);
                else
                    noteOn (message.channel (), message.data1, message.data2);
                break;
            case kNoteOff: noteOff (message.channel (), message.data1); break;
            case kControlChange: controlChange (message.channel (), message.data1, message.data2); break;
            default: break;
        }
    });
    // Counted once after all the messages, so the published number includes new notes before the
    // next render.
    countActiveVoices ();
}

// Released voices that are still fading count as sounding too.
bool ReferenceEngine::channelIsSounding (int channel) const
{
    return std::any_of (voices.begin (), voices.end (),
                        [channel] (const Voice& v) { return v.isActive () && v.channel () == channel; });
}

bool ReferenceEngine::zoneIsSounding (int masterChannel) const
{
    return std::any_of (voices.begin (), voices.end (), [this, masterChannel] (const Voice& v) {
        return v.isActive () && (v.channel () == masterChannel || zones.masterOf (v.channel ()) == masterChannel);
    });
}

void ReferenceEngine::noteOn (int channel, int note, int velocity)
{
    auto& state = channels[static_cast<size_t> (channel)];
    // A channel that was silent starts from its present controls: under MPE
    // the next note's bend arrives just before it, and must not be swept to.
    if (!channelIsSounding (channel))
        state.snapSmoothing ();
    // Likewise the zone master's controls, while they move no note: a file
    // that sets its master channel's volume just before its first note must
    // not be heard sweeping from the old value.
    const int master = zones.masterOf (channel);
    if (master >= 0 && !zoneIsSounding (master))
        channels[static_cast<size_t> (master)].snapSmoothing ();

    NoteStart start;
    start.channel = channel;
    start.note = note;
    start.velocity = velocity;
    start.order = ++noteCounter;
    start.glideSeconds = state.portamentoSeconds;
    if (state.portamentoControlKey >= 0)
    {
        start.glideFromNote = static_cast<float> (state.portamentoControlKey);
        state.portamentoControlKey = -1;
    }
    else if (state.portamentoOn && state.lastNote >= 0)
        start.glideFromNote = static_cast<float> (state.lastNote);
    state.lastNote = note;

    voiceForNote (channel, note).start (start, context, expressionOf (channel));
}

ChannelExpression ReferenceEngine::expressionOf (int channel) const
{
    const auto& own = channels[static_cast<size_t> (channel)];
    const float defaultRange = context.bendRangeSemitones;
    const int master = zones.masterOf (channel);
    if (master < 0)
        return ownExpression (own, defaultRange);
    return combineWithMaster (own, channels[static_cast<size_t> (master)], defaultRange);
}

// A note of a zone is held by its own channel's pedal and by its master's.
bool ReferenceEngine::pedalHolds (int channel) const
{
    if (channels[static_cast<size_t> (channel)].sustainPedal)
        return true;
    const int master = zones.masterOf (channel);
    return master >= 0 && channels[static_cast<size_t> (master)].sustainPedal;
}

void ReferenceEngine::noteOff (int channel, int note)
{
    const bool pedal = pedalHolds (channel);
    for (auto& voice : voices)
        if (voice.isActive () && voice.isKeyDown () && voice.channel () == channel && voice.noteNumber () == note)
            voice.noteOff (pedal);
}

void ReferenceEngine::dataEntry (int channel, int value, bool fine)
{
    auto& state = channels[static_cast<size_t> (channel)];
    switch (state.registeredParameter.selected ())
    {
        case RegisteredParameter::pitchBendSensitivity:
        {
            const float current = state.bendRangeSemitones >= 0.f ? state.bendRangeSemitones
                                                                  : context.bendRangeSemitones;
            const float semitones = fine ? std::floor (current) : static_cast<float> (value);
            const float cents = fine ? static_cast<float> (value) : 0.f;
            setBendRange (channel, std::min (semitones + cents * 0.01f, kMaxBendRangeSemitones));
            break;
        }
        case RegisteredParameter::mpeConfiguration:
            if (!fine && (channel == MpeZones::kLowerMaster || channel == MpeZones::kUpperMaster))
                configureZone (channel, value);
            break;
        case RegisteredParameter::none:
        case RegisteredParameter::other: break;
    }
}

// Under MPE one bend range serves every member channel of a zone: set on
// any of them, it applies to all. A master channel, and a channel in no
// zone, keeps its own.
void ReferenceEngine::setBendRange (int channel, float semitones)
{
    const int master = zones.masterOf (channel);
    if (master < 0)
    {
        channels[static_cast<size_t> (channel)].bendRangeSemitones = semitones;
        return;
    }
    for (int member = 0; member < kChannelCount; ++member)
        if (zones.masterOf (member) == master)
            channels[static_cast<size_t> (member)].bendRangeSemitones = semitones;
}

// A zone set up anew starts from MPE's bend ranges: its members' and its
// master's. A channel that a message moves out of a zone (the zone turned
// off or made smaller) plays with the Bend Range parameter's until it sets
// its own.
void ReferenceEngine::configureZone (int masterChannel, int memberCount)
{
    auto placeOf = [this] (int channel) {
        return zones.isMaster (channel) ? channel + kChannelCount : zones.masterOf (channel);
    };
    std::array<int, kChannelCount> formerPlace {};
    for (int channel = 0; channel < kChannelCount; ++channel)
        formerPlace[static_cast<size_t> (channel)] = placeOf (channel);
    zones.configure (masterChannel, memberCount);
    for (int channel = 0; channel < kChannelCount; ++channel)
    {
        const int master = zones.masterOf (channel);
        const bool moved = placeOf (channel) != formerPlace[static_cast<size_t> (channel)];
        auto& range = channels[static_cast<size_t> (channel)].bendRangeSemitones;
        if (zones.isMaster (channel) && (channel == masterChannel || moved))
            range = kMasterBendRangeSemitones;
        else if (master >= 0 && (master == masterChannel || moved))
            range = kMemberBendRangeSemitones;
        else if (moved)
            range = -1.f;
    }
}

void ReferenceEngine::controlChange (int channel, int controller, int value)
{
    auto& state = channels[static_cast<size_t> (channel)];
    const bool switchOn = value >= kSwitchOnValue;
    switch (controller)
    {
        case kPortamentoTimeController:
        {
            const float position = static_cast<float> (value) / 127.f;
            state.portamentoSeconds = kMaxPortamentoSeconds * position * position;
            break;
        }
        case kPanController:
        {
            // The channel's notes followed their zone master's pan until
            // now: glide from there to the channel's own.
            const int master = zones.masterOf (channel);
            if (!state.panSet && master >= 0)
                state.pan = channels[static_cast<size_t> (master)].pan;
            state.panSet = true;
            state.panTarget = std::clamp ((static_cast<float> (value) - 64.f) / 63.f, -1.f, 1.f);
            break;
        }
        case kExpressionController: state.expressionTarget = static_cast<float> (value) / 127.f; break;
        case kSustainController:
            state.sustainPedal = switchOn;
            // The pedal going up releases the notes it alone held: its own
            // channel's, and on a master channel those of its zone.
            if (!switchOn)
                for (auto& voice : voices)
                    if (voice.isActive () &&
                        (voice.channel () == channel || zones.masterOf (voice.channel ()) == channel) &&
                        !pedalHolds (voice.channel ()))
                        voice.releaseSustained ();
            break;
        case kRegisteredCoarseController:
        case kRegisteredFineController:
        {
            auto& selection = state.registeredParameter;
            (controller == kRegisteredCoarseController ? selection.msb : selection.lsb) = static_cast<uint8_t> (value);
            selection.nonRegistered = false;
            break;
        }
        case kNonRegisteredCoarseController:
        case kNonRegisteredFineController: state.registeredParameter.nonRegistered = true; break;
        case kDataEntryController: dataEntry (channel, value, false); break;
        case kDataEntryFineController: dataEntry (channel, value, true); break;
        case kPortamentoSwitchController: state.portamentoOn = switchOn; break;
        case kPortamentoControlController: state.portamentoControlKey = value; break;
        case kAllSoundOffController:
            for (auto& voice : voices)
                if (voice.isActive () && voice.channel () == channel)
                    voice.silence ();
            break;
        case kAllNotesOffController:
            for (auto& voice : voices)
                if (voice.isActive () && voice.isKeyDown () && voice.channel () == channel)
                    voice.noteOff (state.sustainPedal);
            break;
        default: break;
    }
}

// The same key on the same channel retriggers its voice; otherwise a free
// voice among the first `polyphony`; otherwise one of those is stolen: the
// quietest released voice, then the oldest note held only by the pedal, then
// the oldest held note. A stolen voice glides to its new note within one
// control tick (Voice::start), so stealing does not click.
Voice& ReferenceEngine::voiceForNote (int channel, int note)
{
    for (auto& voice : voices)
        if (voice.isActive () && voice.channel () == channel && voice.noteNumber () == note)
            return voice;
    const auto first = voices.begin ();
    const auto last = first + polyphony;
    for (auto voice = first; voice != last; ++voice)
        if (!voice->isActive ())
            return *voice;

    auto tier = [] (const Voice& v) { return v.isKeyDown () ? 2 : v.isSustained () ? 1 : 0; };
    auto better = [&tier] (const Voice& a, const Voice& b) {
        if (tier (a) != tier (b))
            return tier (a) < tier (b);
        if (tier (a) == 0)
            return a.level () < b.level ();
        return a.order () < b.order ();
    };
    return *std::min_element (first, last, better);
}

//------------------------------------------------------------------------
// Rendering

void ReferenceEngine::updateEnvelopeShapes ()
{
    // Built from the targets, not the smoothed values, so an envelope change takes effect whole at
    // the next tick. Sustain goes from percent to a fraction.
    context.ampShape.set (globalTarget[kAmpAttack], globalTarget[kAmpDecay], globalTarget[kAmpSustain] * 0.01,
                          globalTarget[kAmpRelease], rate);
    context.modShape.set (globalTarget[kModAttack], globalTarget[kModDecay], globalTarget[kModSustain] * 0.01,
                          globalTarget[kModRelease], rate);
    envelopesChanged = false;
}

// Turns percentages into fractions and passes the other values on unscaled. Cutoff is already in
// octaves from applyGlobal. Volume and vibrato rate are missing here because controlTick uses them
// directly.
void ReferenceEngine::refreshContext ()
{
    const auto& s = globalSmoothed;
    context.oscShape = s[kOscShape] * 0.01f;
    context.pulseWidth = s[kPulseWidth] * 0.01f;
    context.fmMix = s[kFmMix] * 0.01f;
    context.fmRatio = s[kFmRatio];
    context.fmIndex = s[kFmIndex];
    context.fmEnvAmount = s[kFmEnvAmount] * 0.01f;
    context.detuneCents = s[kDetune];
    context.cutoffOctaves = s[kCutoff];
    context.resonance = s[kResonance] * 0.01f;
    context.filterEnvOctaves = s[kFilterEnvAmount];
    context.keyTrack = s[kKeyTrack] * 0.01f;
    context.bendRangeSemitones = s[kBendRange];
    context.vibratoCents = s[kVibratoDepth];
    context.pressureOctaves = s[kPressureDepth];
    context.timbreOctaves = s[kTimbreDepth];
    context.breathIndex = s[kBreathDepth];
    context.tremoloDepth = s[kTremoloDepth] * 0.01f;
    context.velocitySensitivity = s[kVelocitySensitivity] * 0.01f;
    context.stereoSpread = s[kStereoSpread] * 0.01f;
    context.lfo = sin2pi (lfoPhase);
}

// Works from source to user: smoothing, then envelope shapes, channels and LFO, then the context,
// and last the voices that read it. Moving the voices earlier would give them the previous tick's
// values.
void ReferenceEngine::controlTick ()
{
    for (size_t i = 0; i < globalSmoothed.size (); ++i)
        approach (globalSmoothed[i], globalTarget[i], globalSmoothingCoef);
    if (envelopesChanged)
        updateEnvelopeShapes ();
    for (auto& channel : channels)
        channel.smooth (channelSmoothingCoef);

    // The phase counts in cycles and moves a whole interval at once: 5 Hz at 48000 Hz adds 5 *
    // kControlInterval / 48000.
    lfoPhase = wrapPhase (lfoPhase + globalSmoothed[kVibratoRate] * kControlInterval / static_cast<float> (rate));
    refreshContext ();

    // Each sounding channel's controls are combined once per tick.
    uint32_t combinedChannels = 0;
    for (auto& voice : voices)
        if (voice.isActive ())
        {
            const int channel = voice.channel ();
            auto& expression = expressions[static_cast<size_t> (channel)];
            // One bit per channel marks those combined in this tick, so ten voices on one channel
            // cost one combination. Entries of silent channels keep old values, but no voice reads
            // them before they are renewed. Channel numbers must stay below 32.
            if ((combinedChannels & (1u << channel)) == 0)
            {
                expression = expressionOf (channel);
                combinedChannels |= 1u << channel;
            }
            voice.control (context, expression, false);
        }

    // The last ramp ends on its goal exactly, whatever the rounding of its
    // steps; the next ramps from there.
    outputGain = outputGainGoal;
    // The gain ramps linearly over the coming interval, avoiding a step at each tick; it therefore
    // reaches this volume one interval later.
    outputGainGoal = globalSmoothed[kVolume];
    outputGainStep = (outputGainGoal - outputGain) * (1.f / kControlInterval);
}

// frames must not exceed the mix buffers; render passes at most kRenderChunk.
void ReferenceEngine::renderChunk (int frames)
{
    std::fill_n (mixLeft.begin (), frames, 0.f);
    std::fill_n (mixRight.begin (), frames, 0.f);
    int position = 0;
    while (position < frames)
    {
        // The countdown carries over between chunks and calls. If 10 samples remain, the first
        // segment is at most 10 long and the tick falls exactly after them.
        if (samplesUntilTick == 0)
        {
            controlTick ();
            samplesUntilTick = kControlInterval;
        }
        const int segment = std::min (frames - position, samplesUntilTick);
        float* left = mixLeft.data () + position;
        float* right = mixRight.data () + position;
        // Voices share the same buffers, which is why these are cleared first.
        for (auto& voice : voices)
            if (voice.isActive ())
                voice.render (left, right, segment, context);
        for (int i = 0; i < segment; ++i)
        {
            // Gain and clipping act on the sum of the voices, so the output limit holds however
            // many sound together.
            outputGain += outputGainStep;
            left[i] = softClip (left[i] * outputGain);
            right[i] = softClip (right[i] * outputGain);
        }
        position += segment;
        samplesUntilTick -= segment;
    }
}

void ReferenceEngine::render (float* const* channelBuffers, int channelCount, int frames)
{
    if (frames <= 0)
        return;
    // Stays in force until render returns, covering all the chunks.
    DenormalGuard denormalGuard;
    // Without buffers the engine still renders, so envelopes, smoothing and the LFO advance as
    // usual. A single null channel is likewise just skipped.
    if (channelBuffers == nullptr)
        channelCount = 0;

    for (int done = 0; done < frames;)
    {
        const int chunk = std::min (frames - done, kRenderChunk);
        renderChunk (chunk);
        for (int c = 0; c < channelCount; ++c)
        {
            float* out = channelBuffers[c];
            if (out == nullptr)
                continue;
            out += done;
            // A mono output gets the average of both sides, so it stays within the same limit.
            // Channels beyond the second are filled with silence.
            if (channelCount == 1)
                for (int i = 0; i < chunk; ++i)
                    out[i] = 0.5f * (mixLeft[static_cast<size_t> (i)] + mixRight[static_cast<size_t> (i)]);
            else if (c == 0)
                std::copy_n (mixLeft.begin (), chunk, out);
            else if (c == 1)
                std::copy_n (mixRight.begin (), chunk, out);
            else
                std::fill_n (out, chunk, 0.f);
        }
        done += chunk;
    }
    // Voices may have finished during the block, so the count is renewed.
    countActiveVoices ();
}

// Always passes two channels, so a null side is skipped and the other is not mixed down to mono.
void ReferenceEngine::render (float* left, float* right, int frames)
{
    float* channelBuffers[2] {left, right};
    render (channelBuffers, 2, frames);
}

// Publishes the number in an atomic, so reading it needs no scan of the voices.
void ReferenceEngine::countActiveVoices ()
{
    const auto count = std::count_if (voices.begin (), voices.end (), [] (const Voice& v) { return v.isActive (); });
    activeVoices.store (static_cast<int> (count), std::memory_order_relaxed);
}

float ReferenceEngine::bendRange (int channel) const
{
    if (channel < 0 || channel >= kChannelCount)
        return 0.f;
    const float own = channels[static_cast<size_t> (channel)].bendRangeSemitones;
    return own >= 0.f ? own : context.bendRangeSemitones;
}

VoiceInfo ReferenceEngine::voiceInfo (int voiceIndex) const
{
    VoiceInfo info;
    if (voiceIndex < 0 || voiceIndex >= kMaxVoiceCount)
        return info;
    const Voice& voice = voices[static_cast<size_t> (voiceIndex)];
    info.active = voice.isActive ();
    info.channel = voice.channel ();
    info.note = voice.noteNumber ();
    info.keyDown = voice.isKeyDown ();
    info.sustained = voice.isSustained ();
    info.releasing = voice.isReleasing ();
    info.frequencyHz = voice.frequencyHz (static_cast<float> (rate));
    info.level = voice.level ();
    return info;
}

} // namespace Pelmora::reference
