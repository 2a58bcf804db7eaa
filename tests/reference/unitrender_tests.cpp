// The reference unit playing through its blocks: notes, release, per-channel
// and master-channel pitch bend, MIDI and parameter events at their sample, values set through
// the tree, the buffer lists a host may hand it, and no allocation while it
// renders.
#include "allocationhooks.h"
#include "unittestsupport.h"

#include "engine/parametertable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace Pelmora::reference {
namespace {

using namespace platform;
using namespace test;
using Pelmora::Test::Allocations::allocationCount;

constexpr int kMiddleC = 60;
// The status byte for channel 0. Adding a channel number from 0 to 15 gives that channel's status
// byte, as the allocation test does.
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kPanController = 10;
constexpr uint8_t kSustainController = 64;
// How far after its sample a change may first show: the engine applies
// values at its next control tick and ramps to them over the one after.
constexpr int kControlLatency = 2 * kControlInterval;

TEST (ReferenceUnitRender, ANoteRendersAudibleFiniteBoundedAudio)
{
    RenderingUnit rendering;
    // With no note played the output must be exactly zero, not merely quiet.
    const StereoBuffer before = rendering.render (2048);
    EXPECT_EQ (peak (before.left), 0.f);
    EXPECT_EQ (peak (before.right), 0.f);

    rendering.noteOn (0, kMiddleC, 110);
    const StereoBuffer out = rendering.render (secondsToFrames (0.5));
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (rms (out.left), 1e-2);
    EXPECT_GT (rms (out.right), 1e-2);
    EXPECT_LE (peak (out.left), 1.f);
    EXPECT_LE (peak (out.right), 1.f);
}

TEST (ReferenceUnitRender, NoteOffDecaysToSilence)
{
    RenderingUnit rendering;
    rendering.noteOn (0, kMiddleC);
    rendering.render (secondsToFrames (0.3));
    rendering.noteOff (0, kMiddleC);
    const StereoBuffer release = rendering.render (secondsToFrames (2.0));
    const int firstTenth = secondsToFrames (0.1);
    // A quarter of a tenth of a second is the first 25 ms after the key is let go, which must
    // still sound.
    EXPECT_GT (rms (release.left, 0, firstTenth / 4), 1e-3) << "the release is not cut off";
    // Only the last tenth of the two seconds has to be silent; how the note decays before that is
    // left open.
    EXPECT_LT (peak (release.left, release.frames () - firstTenth), 1e-5f);
    EXPECT_LT (peak (release.right, release.frames () - firstTenth), 1e-5f);
}

// Power around a frequency (within two bins) of a spectrum of n points.
double powerAt (const std::vector<double>& spectrum, double frequency, int n)
{
    // The bin nearest to the frequency. A tone seldom falls exactly on a bin, so its power spreads
    // to the neighbours and five bins are summed. The frequency must lie at least two bins inside
    // both ends of the spectrum, as the index is not checked.
    const int centre = static_cast<int> (std::lround (frequency * n / kTestSampleRate));
    double sum = 0.0;
    for (int bin = centre - 2; bin <= centre + 2; ++bin)
        sum += spectrum[static_cast<size_t> (bin)];
    return sum;
}

// Notes on channels 1 and 2 (MIDI channels 2 and 3): a bend on one of them
// moves only its own note; a bend on the master channel 0 moves both.
TEST (ReferenceUnitRender, PitchBendMovesItsChannelsVoiceAndTheMasterChannelsMovesEvery)
{
    constexpr int kNoteChannels[] {1, 2};
    constexpr int kNotes[] {69, 64}; // 440 Hz and 329.6 Hz
    constexpr double kFrequencies[] {440.0, 329.628};
    constexpr double kFullBendUp = 1.122462; // two semitones, the default bend range
    constexpr int kPoints = 8192;
    // Plays both notes in a fresh unit and gives the spectrum of the left channel. A negative
    // channel means no bend, which makes the reference the other runs are measured against.
    auto spectrumWithBendOn = [&] (int bentChannel) {
        RenderingUnit rendering;
        // FM, detune and vibrato would spread each note's power to other frequencies; without them
        // it stays close to the note's pitch.
        rendering.setValue (kFmMix, 0.f);
        rendering.setValue (kDetune, 0.f);
        rendering.setValue (kVibratoDepth, 0.f);
        // Placed at frame 0 before the notes are added, so both sound under the bend from their
        // start.
        if (bentChannel >= 0)
            rendering.scheduleParameter (0, channelControlAddress (bentChannel, kPitchBendSlot), kPitchBendMax);
        for (int i = 0; i < 2; ++i)
            rendering.noteOn (kNoteChannels[i], kNotes[i]);
        // The spectrum starts 0.2 seconds in, past the onset of the notes, and needs kPoints
        // further frames.
        const StereoBuffer out = rendering.render (secondsToFrames (0.2) + kPoints);
        return powerSpectrum (out.left, secondsToFrames (0.2), kPoints);
    };

    struct Case
    {
        int bentChannel;
        bool bends[2]; // whether each note is bent
    };
    // Bending channel 1 moves only the first note, channel 2 only the second, and channel 0 both.
    const Case cases[] {{1, {true, false}}, {2, {false, true}}, {0, {true, true}}};
    const std::vector<double> straight = spectrumWithBendOn (-1);
    for (const Case& c : cases)
    {
        const std::vector<double> spectrum = spectrumWithBendOn (c.bentChannel);
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE (testing::Message ()
                          << "bend on channel " << c.bentChannel << ", note on channel " << kNoteChannels[i]);
            // A full bend moves 440 Hz to about 493.9 Hz and 329.628 Hz to about 370 Hz.
            const double bentFrequency = kFrequencies[i] * kFullBendUp;
            // The power left at the unbent pitch, as a share of what the straight run has there:
            // near 1 if the note stayed, near 0 if it moved away.
            const double atPitch = powerAt (spectrum, kFrequencies[i], kPoints) /
                                   powerAt (straight, kFrequencies[i], kPoints);
            if (c.bends[i])
            {
                EXPECT_LT (atPitch, 0.01);
                // The straight run has little but leakage at the bent pitch, so a hundredfold rise
                // shows that the note arrived there, not just that it left its old place.
                EXPECT_GT (powerAt (spectrum, bentFrequency, kPoints),
                           100.0 * powerAt (straight, bentFrequency, kPoints));
            }
            else
                EXPECT_NEAR (atPitch, 1.0, 0.1) << "the voice keeps its pitch";
        }
    }
}

// What one event does to a block in which a note already sounds.
struct TimedEvent
{
    const char* name;
    // Adds the event to the unit without rendering; offset counts from the start of the next
    // render.
    std::function<void (RenderingUnit&, uint32_t offset)> schedule;
};

// Renders twice from the same start, once with the event placed at offset
// frames from the start of the measured stretch: both must agree up to the
// offset, and differ soon after it.
void expectEventLandsAtItsOffset (const TimedEvent& event, uint32_t offset, bool withNote)
{
    // Three blocks leave room after the latest offset in kOffsets, which lies 64 frames into the
    // second block.
    constexpr int kMeasuredFrames = 3 * kUnitBlockSize;
    RenderingUnit with, without;
    for (RenderingUnit* rendering : {&with, &without})
    {
        if (withNote)
            rendering->noteOn (0, kMiddleC);
        // Both units play this block alike, so the note is already sounding when measuring starts
        // and any later difference comes from the event.
        rendering->render (kUnitBlockSize);
    }
    event.schedule (with, offset);
    const StereoBuffer a = with.render (kMeasuredFrames);
    const StereoBuffer b = without.render (kMeasuredFrames);
    const int left = firstDifference (a.left, b.left);
    const int right = firstDifference (a.right, b.right);
    // firstDifference gives a negative number when the samples agree throughout. The earlier side
    // counts, or the only one that differs: left -1 and right 140 give 140. If neither differs the
    // result stays negative and the assertion below stops the test.
    const int first = left < 0 ? right : right < 0 ? left : std::min (left, right);
    ASSERT_GE (first, 0) << "the event changed nothing";
    // A difference before the offset would mean the event was applied too early, for instance at
    // the start of its block.
    EXPECT_GE (first, static_cast<int> (offset));
    EXPECT_LE (first, static_cast<int> (offset) + kControlLatency);
}

// The start of a block, the frame after it, places within it, and one beyond a whole block, where
// the event has to wait for a later block than the first.
const uint32_t kOffsets[] {0, 1, 137, 511, kUnitBlockSize + 64};

TEST (ReferenceUnitRender, ScheduledParameterValuesTakeEffectAtTheirSample)
{
    // Each value is far from the one in force, so that the change shows in the samples soon after
    // it is applied.
    const TimedEvent events[] {
        {"channel volume",
         [] (RenderingUnit& r, uint32_t at) {
             r.scheduleParameter (at, channelControlAddress (0, kChannelVolumeSlot), 0.f);
         }},
        {"pitch bend", [] (RenderingUnit& r,
                           uint32_t at) { r.scheduleParameter (at, channelControlAddress (0, kPitchBendSlot), 0.f); }},
        {"cutoff", [] (RenderingUnit& r, uint32_t at) { r.scheduleParameter (at, kCutoff, 100.f); }},
        {"volume", [] (RenderingUnit& r, uint32_t at) { r.scheduleParameter (at, kVolume, -60.f); }},
    };
    for (const TimedEvent& event : events)
        for (uint32_t offset : kOffsets)
        {
            SCOPED_TRACE (testing::Message () << event.name << " at " << offset);
            expectEventLandsAtItsOffset (event, offset, true);
        }
}

TEST (ReferenceUnitRender, MIDIMessagesTakeEffectAtTheirSample)
{
    // Here the same timing is asked of MIDI. The second note lies seven semitones above the first,
    // so it adds to the sound instead of striking the same key again.
    const TimedEvent events[] {
        {"note-off", [] (RenderingUnit& r, uint32_t at) { r.noteOff (0, kMiddleC, at); }},
        {"second note", [] (RenderingUnit& r, uint32_t at) { r.noteOn (0, kMiddleC + 7, 100, at); }},
        {"pan",
         [] (RenderingUnit& r, uint32_t at) {
             r.midi (at, {kControlChange, kPanController, 0});
         }},
    };
    for (const TimedEvent& event : events)
        for (uint32_t offset : kOffsets)
        {
            SCOPED_TRACE (testing::Message () << event.name << " at " << offset);
            expectEventLandsAtItsOffset (event, offset, true);
        }
}

TEST (ReferenceUnitRender, ANoteStartsAtItsSample)
{
    for (uint32_t offset : kOffsets)
    {
        SCOPED_TRACE (offset);
        RenderingUnit rendering;
        rendering.noteOn (0, kMiddleC, 127, offset);
        const StereoBuffer out = rendering.render (3 * kUnitBlockSize);
        // The samples ahead of the note must be exactly zero; at offset 0 the range is empty.
        EXPECT_EQ (peak (out.left, 0, static_cast<int> (offset)), 0.f);
        int first = 0;
        // Stops at the end of the buffer if the note never sounds, and that length then fails the
        // upper limit below.
        while (first < out.frames () && out.left[static_cast<size_t> (first)] == 0.f)
            ++first;
        EXPECT_GE (first, static_cast<int> (offset));
        // A voice may begin with a sample or two of exact zero, so two frames of delay are
        // allowed.
        EXPECT_LE (first, static_cast<int> (offset) + 2);
    }
}

TEST (ReferenceUnitRender, TheSustainPedalHoldsAReleasedKey)
{
    // Indexed by whether the pedal is down: false for the plain release, true for the held one.
    double tailRms[2] {};
    for (bool pedal : {false, true})
    {
        RenderingUnit rendering;
        rendering.noteOn (0, kMiddleC);
        rendering.render (kUnitBlockSize);
        if (pedal)
            rendering.midi (0, {kControlChange, kSustainController, 127});
        // One frame after the pedal, so that the pedal is already down when the key is let go.
        rendering.noteOff (0, kMiddleC, 1);
        const StereoBuffer out = rendering.render (secondsToFrames (1.0));
        tailRms[pedal] = rms (out.left, out.frames () - 4096);
    }
    // The ratio below would hold for any faint sound if the released note ended in exact silence,
    // so the held note must also be audible in its own right.
    EXPECT_GT (tailRms[true], 1e-3);
    EXPECT_GT (tailRms[true], 100.0 * tailRms[false]);
}

TEST (ReferenceUnitRender, ALongBlockSoundsLikeTheSameStretchInShortOnes)
{
    constexpr uint32_t kLongBlock = 20000;
    // Both runs are set up for the long block and get all their events beforehand; only the length
    // of the rendered pieces differs. The events lie at 3000, 9000, 15000 and 18000, inside the
    // one long block but spread over many short ones.
    auto play = [] (uint32_t blockSize) {
        RenderingUnit rendering (2, kTestSampleRate, kLongBlock);
        rendering.noteOn (0, kMiddleC, 100, 3000);
        rendering.noteOn (1, kMiddleC + 4, 100, 9000);
        rendering.scheduleParameter (15000, channelControlAddress (0, kPitchBendSlot), 12000.f);
        rendering.noteOff (0, kMiddleC, 18000);
        return rendering.render (static_cast<int> (kLongBlock), blockSize);
    };
    const StereoBuffer whole = play (kLongBlock);
    const StereoBuffer pieces = play (kUnitBlockSize);
    EXPECT_GT (rms (whole.left), 1e-3);
    // Equality is exact, so nothing in the engine, its control ticks included, may depend on where
    // a block begins.
    EXPECT_EQ (whole.left, pieces.left);
    EXPECT_EQ (whole.right, pieces.right);

    // The unit lends storage for blocks of ordinary length only; longer
    // ones without storage are skipped.
    RenderingUnit rendering (2, kTestSampleRate, kLongBlock);
    rendering.noteOn (0, kMiddleC);
    BufferList list (2);
    // The fields are the channel count, the size in bytes and the data pointer.
    list[0] = {1, 0, nullptr};
    list[1] = {1, 0, nullptr};
    // Skipping the buffers is not an error: the render reports success and the pointers stay null.
    EXPECT_EQ (rendering.renderInto (list.get (), kLongBlock), noErr);
    EXPECT_EQ (list[0].mData, nullptr);
    EXPECT_EQ (list[1].mData, nullptr);
}

TEST (ReferenceUnitRender, ValuesSetThroughTheTreeReachTheNextBlock)
{
    RenderingUnit rendering;
    rendering.noteOn (0, kMiddleC);
    const StereoBuffer loud = rendering.render (secondsToFrames (0.2));
    rendering.setValue (channelControlAddress (0, kChannelVolumeSlot), 0.f);
    EXPECT_EQ (parameterAt (rendering.unit (), channelControlAddress (0, kChannelVolumeSlot)).value (), 0.f);
    const StereoBuffer quiet = rendering.render (secondsToFrames (0.2));
    // Only the second half of each stretch is compared, which leaves out the note's onset in the
    // first and the fade to the new volume in the second. A factor of 1e-3 is 60 dB.
    EXPECT_LT (rms (quiet.left, quiet.frames () / 2), 1e-3 * rms (loud.left, loud.frames () / 2));
}

//------------------------------------------------------------------------
// Buffer lists of every shape. A twin unit rendering the same note into a
// plain stereo list gives what each channel should hold.

constexpr uint32_t kGuardSamples = 16;
// Far outside the range of the audio, so a rendered sample cannot be mistaken for an untouched
// one.
constexpr float kGuard = 12345.f;

// What a shape's check compares with. It refers to the twin's output without owning it, so that
// buffer must outlive the check.
struct ShapeCheck
{
    const StereoBuffer& expected;
    uint32_t frames;
};

struct BufferShape
{
    const char* name;
    uint32_t bufferCount;
    // Sets up the list, whose pointers lead into storage; storage must therefore stay alive and
    // its inner vectors keep their size until the check is done.
    std::function<void (BufferList&, std::vector<std::vector<float>>& storage, uint32_t frames)> build;
    std::function<void (BufferList&, const std::vector<std::vector<float>>& storage, const ShapeCheck&)> check;
};

// Half the sum of both sides: 0.5 and 0.25 give 0.375. The result is compared for exact equality,
// so a rearranged formula that rounds differently could fail the tests.
std::vector<float> monoMix (const ShapeCheck& c)
{
    std::vector<float> mix (c.frames);
    for (uint32_t f = 0; f < c.frames; ++f)
        mix[f] = 0.5f * (c.expected.left[f] + c.expected.right[f]);
    return mix;
}

// Cuts off the guard samples so that the rest can be compared as a whole; frames must not exceed
// the length of samples.
std::vector<float> head (const std::vector<float>& samples, uint32_t frames)
{
    return std::vector<float> (samples.begin (), samples.begin () + frames);
}

std::vector<float> deinterleave (const float* samples, uint32_t channels, uint32_t channel, uint32_t frames)
{
    std::vector<float> out (frames);
    // Frames lie one after another with their channels side by side: in stereo, the right sample
    // of frame 3 is at index 7.
    for (uint32_t f = 0; f < frames; ++f)
        out[f] = samples[f * channels + channel];
    return out;
}

// One buffer per channel, each with storage for `frames` samples (plus guards).
void plainBuffers (BufferList& list, std::vector<std::vector<float>>& storage, uint32_t frames)
{
    for (uint32_t b = 0; b < list.get ()->mNumberBuffers; ++b)
    {
        storage.emplace_back (frames + kGuardSamples, kGuard);
        // The stated size leaves out the guards: for 300 frames the list says 1200 bytes while the
        // vector holds 316 samples, so writing past the stated size shows up in the guards.
        list[b] = {1, frames * 4, storage.back ().data ()};
    }
}

// Checks from the given index to the end. From 0 it shows that the whole buffer was left
// untouched.
bool guardsIntact (const std::vector<float>& samples, uint32_t from)
{
    for (size_t i = from; i < samples.size (); ++i)
        if (samples[i] != kGuard)
            return false;
    return true;
}

const BufferShape kShapes[] {
    {"no buffers", 0, [] (BufferList&, auto&, uint32_t) {},
     [] (BufferList& list, const auto&, const ShapeCheck&) { EXPECT_EQ (list.get ()->mNumberBuffers, 0u); }},
    {"mono", 1, plainBuffers,
     [] (BufferList& list, const auto& storage, const ShapeCheck& c) {
         // A list with a single channel gets the mix of both sides, not the left side alone.
         EXPECT_EQ (head (storage[0], c.frames), monoMix (c));
         EXPECT_TRUE (guardsIntact (storage[0], c.frames));
         EXPECT_EQ (list[0].mDataByteSize, c.frames * 4);
     }},
    {"three buffers", 3, plainBuffers,
     [] (BufferList&, const auto& storage, const ShapeCheck& c) {
         EXPECT_EQ (head (storage[0], c.frames), c.expected.left);
         EXPECT_EQ (head (storage[1], c.frames), c.expected.right);
         // Channels beyond the second are cleared, so the host does not find old contents in them.
         EXPECT_EQ (head (storage[2], c.frames), std::vector<float> (c.frames, 0.f));
         for (const auto& channel : storage)
             EXPECT_TRUE (guardsIntact (channel, c.frames));
     }},
    {"no storage", 2,
     [] (BufferList& list, auto&, uint32_t) {
         list[0] = {1, 0, nullptr};
         list[1] = {1, 0, nullptr};
     },
     [] (BufferList& list, const auto&, const ShapeCheck& c) {
         for (uint32_t b = 0; b < 2; ++b)
         {
             ASSERT_NE (list[b].mData, nullptr) << "the unit lends its own storage";
             // The unit must also fill in the size, which was 0 when the list was handed over.
             EXPECT_EQ (list[b].mDataByteSize, c.frames * 4);
         }
         const auto* left = static_cast<const float*> (list[0].mData);
         const auto* right = static_cast<const float*> (list[1].mData);
         EXPECT_EQ (std::vector<float> (left, left + c.frames), c.expected.left);
         EXPECT_EQ (std::vector<float> (right, right + c.frames), c.expected.right);
     }},
    {"storage for the left only", 2,
     [] (BufferList& list, auto& storage, uint32_t frames) {
         storage.emplace_back (frames + kGuardSamples, kGuard);
         list[0] = {1, frames * 4, storage.back ().data ()};
         list[1] = {2, 0, nullptr}; // no storage and two channels: skipped
     },
     [] (BufferList& list, const auto& storage, const ShapeCheck& c) {
         EXPECT_EQ (head (storage[0], c.frames), c.expected.left);
         // A skipped buffer keeps its null pointer, and the left buffer beside it is still
         // written.
         EXPECT_EQ (list[1].mData, nullptr);
     }},
    {"short buffers", 2,
     [] (BufferList& list, auto& storage, uint32_t frames) {
         plainBuffers (list, storage, frames);
         // Half the frames, in whole samples: 300 frames give 600 bytes, room for 150.
         list[0].mDataByteSize = frames / 2 * 4;
         list[1].mDataByteSize = 3; // less than one sample
     },
     [] (BufferList& list, const auto& storage, const ShapeCheck& c) {
         EXPECT_EQ (head (storage[0], c.frames / 2), head (c.expected.left, c.frames / 2));
         // Everything from the middle on must be untouched, although the vector does have room
         // there.
         EXPECT_TRUE (guardsIntact (storage[0], c.frames / 2));
         EXPECT_TRUE (guardsIntact (storage[1], 0));
         EXPECT_EQ (list[0].mDataByteSize, c.frames / 2 * 4);
         // Three bytes hold no whole sample, so nothing is written and the size comes back as 0,
         // the amount actually filled.
         EXPECT_EQ (list[1].mDataByteSize, 0u);
     }},
    {"interleaved stereo", 1,
     [] (BufferList& list, auto& storage, uint32_t frames) {
         storage.emplace_back (2 * frames + kGuardSamples, kGuard);
         // Two channels of four bytes make eight bytes a frame.
         list[0] = {2, frames * 8, storage.back ().data ()};
     },
     [] (BufferList&, const auto& storage, const ShapeCheck& c) {
         EXPECT_EQ (deinterleave (storage[0].data (), 2, 0, c.frames), c.expected.left);
         EXPECT_EQ (deinterleave (storage[0].data (), 2, 1, c.frames), c.expected.right);
         EXPECT_TRUE (guardsIntact (storage[0], 2 * c.frames));
     }},
    {"a buffer without channels", 2,
     [] (BufferList& list, auto& storage, uint32_t frames) {
         plainBuffers (list, storage, frames);
         // The storage remains, so only the channel count tells the unit to leave this buffer
         // alone.
         list[0].mNumberChannels = 0;
     },
     [] (BufferList&, const auto& storage, const ShapeCheck& c) {
         EXPECT_TRUE (guardsIntact (storage[0], 0));
         EXPECT_EQ (head (storage[1], c.frames), monoMix (c)) << "the list's one channel takes the mix";
     }},
};

TEST (ReferenceUnitRender, EveryBufferListShapeIsWrittenWithinItsBuffers)
{
    constexpr uint32_t kFrames = 300;
    for (const BufferShape& shape : kShapes)
    {
        SCOPED_TRACE (shape.name);
        RenderingUnit twin, rendering;
        for (RenderingUnit* r : {&twin, &rendering})
        {
            r->noteOn (0, kMiddleC);
            // Panned off centre so that left and right differ; otherwise swapped channels, or one
            // side copied in place of the mix, would pass.
            r->midi (0, {kControlChange, kPanController, 20});
            r->render (kUnitBlockSize);
        }
        // The twin has had the same events and the same first block, so its next 300 frames are
        // exactly what the other unit should write.
        const StereoBuffer expected = twin.render (kFrames);

        BufferList list (shape.bufferCount);
        std::vector<std::vector<float>> storage;
        // No shape adds more than three vectors, so storage never has to grow while the list
        // points into it.
        storage.reserve (4);
        shape.build (list, storage, kFrames);
        // Every shape must render without an error, even the list with no buffers.
        EXPECT_EQ (rendering.renderInto (list.get (), kFrames), noErr);
        shape.check (list, storage, {expected, kFrames});
    }
}

TEST (ReferenceUnitRender, WithoutABufferListTheBlockStillPlaysItsEvents)
{
    RenderingUnit rendering;
    rendering.noteOn (0, kMiddleC);
    // The call reports an error, yet it must still take the note-on from the queue and move the
    // engine on by a block.
    EXPECT_NE (rendering.renderInto (nullptr, kUnitBlockSize), noErr);
    const StereoBuffer out = rendering.render (kUnitBlockSize);
    EXPECT_GT (rms (out.left), 1e-3) << "the note-on of the block without a list was played";
}

TEST (ReferenceUnitRender, RenderingAllocatesNothing)
{
    // Channel count of the unit, then buffers in the list. The last layout has one buffer more
    // than the unit has channels.
    const std::pair<AVAudioChannelCount, uint32_t> layouts[] {{2, 2}, {1, 1}, {2, 3}};
    for (const auto& [channels, bufferCount] : layouts)
    {
        SCOPED_TRACE (testing::Message () << channels << " channels, " << bufferCount << " buffers");
        RenderingUnit rendering (channels);
        BufferList list (bufferCount);
        std::vector<std::vector<float>> storage;
        plainBuffers (list, storage, kUnitBlockSize);
        rendering.setValue (kCutoff, 800.f);

        uint64_t allocations = 0;
        for (int block = 0; block < 200; ++block)
        {
            // Filled in anew for each block, since a render may change sizes and pointers; after
            // block 100 the first pointer would otherwise still lead to the unit's own storage.
            for (uint32_t b = 0; b < bufferCount; ++b)
                list[b] = {1, kUnitBlockSize * 4, storage[b].data ()};
            if (block == 100)
                list[0].mData = nullptr; // the unit lends its own storage
            // Stays ahead of the first count, so only the hand-over inside the render is measured,
            // not the setting itself.
            if (block % 10 == 5)
                rendering.setValue (kResonance, static_cast<float> (block % 100)); // handed over in the render
            // Counting starts before the events are added, so queueing them must not allocate
            // either.
            const uint64_t before = allocationCount ();
            if (block % 20 == 0)
                rendering.noteOn (block % 16, 48 + block % 24, 100, static_cast<uint32_t> (block) % kUnitBlockSize);
            // Releases the note begun ten blocks earlier by working out the same channel and key:
            // block 20 starts key 68 on channel 4, and block 30 ends it.
            if (block % 20 == 10)
                rendering.noteOff ((block - 10) % 16, 48 + (block - 10) % 24, 7);
            // The channel is part of the status byte, so block 17 sends its pan to channel 1. The
            // remainder by 128 keeps the value within a MIDI data byte.
            rendering.midi (static_cast<uint32_t> (block % 64),
                            {uint8_t (kControlChange + block % 16), kPanController, uint8_t (block % 128)});
            rendering.scheduleParameter (static_cast<uint32_t> (block % 300),
                                         channelControlAddress (block % 16, kPitchBendSlot),
                                         100.f * static_cast<float> (block));
            rendering.scheduleParameter (33, kCutoff, 200.f + 10.f * static_cast<float> (block));
            EXPECT_EQ (rendering.renderInto (list.get (), kUnitBlockSize), noErr);
            // Summed over all 200 blocks, so a single allocation in any of them fails the layout.
            allocations += allocationCount () - before;
        }
        EXPECT_EQ (allocations, 0u);
    }
}

} // namespace
} // namespace Pelmora::reference
