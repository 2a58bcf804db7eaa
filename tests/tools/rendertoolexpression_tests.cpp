// Expression reaching the instrument through pelmora-render: a note on a
// member channel sounds different with pitch bend, pressure, timbre (74) or
// the sustain pedal on its own channel, since the tool hands each of them to
// the parameter the plug-in's MIDI mapping names at its sample offset; in
// the "(MPE)" class the same message on another channel leaves the note as
// it was.
#include "rendertoolfixture.h"
#include "wavfile.h"

#include <string>

namespace Pelmora::render::test {
namespace {

constexpr uint8_t kNoteChannel = 3;
constexpr uint8_t kOtherChannel = 5;
constexpr uint8_t kPitch = 57;
constexpr uint32_t kNoteOffTick = 480;    // 0.5 s at 120 beats per minute
constexpr uint32_t kExpressionTick = 120; // while the note sounds
constexpr uint32_t kEndTick = 960;

// The note on kNoteChannel, with the given message before its end.
Bytes noteWith (const Bytes& expression)
{
    Track track;
    track.at (0, {static_cast<uint8_t> (0x90 | kNoteChannel), kPitch, 100});
    if (!expression.empty ())
        track.at (kExpressionTick, expression);
    track.at (kNoteOffTick, {static_cast<uint8_t> (0x80 | kNoteChannel), kPitch, 64}).end (kEndTick);
    return midiFile (0, {track});
}

uint8_t status (uint8_t kind, uint8_t channel)
{
    return static_cast<uint8_t> (kind | channel);
}

struct ExpressionCase
{
    const char* name;
    Bytes message;
    bool changesTheNote;
};

const ExpressionCase kExpressionCases[] = {
    {"PitchBendOnItsChannel", {status (0xE0, kNoteChannel), 0x00, 0x60}, true},
    {"PressureOnItsChannel", {status (0xD0, kNoteChannel), 127}, true},
    {"TimbreOnItsChannel", {status (0xB0, kNoteChannel), 74, 127}, true},
    {"SustainOnItsChannel", {status (0xB0, kNoteChannel), 64, 127}, true},
    {"PitchBendOnAnotherChannel", {status (0xE0, kOtherChannel), 0x00, 0x60}, false},
    {"PressureOnAnotherChannel", {status (0xD0, kOtherChannel), 127}, false},
    {"SustainOnAnotherChannel", {status (0xB0, kOtherChannel), 64, 127}, false},
    // A controller the mapping does not claim (71) sends nothing.
    {"UnmappedControllerOnItsChannel", {status (0xB0, kNoteChannel), 71, 127}, false},
};

class RenderToolExpressionTest : public RenderToolTest, public ::testing::WithParamInterface<ExpressionCase>
{
protected:
    WavFile render (const std::string& name, const Bytes& file)
    {
        const std::string output = scratchPath (name + ".wav");
        EXPECT_TRUE (
            cleanSuccess (run ({"--midi", scratchFile (name + ".mid", file), "--output", output, "--float"})));
        return readWavFile (output);
    }
};

TEST_P (RenderToolExpressionTest, ChangesTheNoteOnlyOnItsOwnChannel)
{
    const WavFile plain = render ("plain", noteWith ({}));
    const WavFile expressive = render ("expressive", noteWith (GetParam ().message));
    ASSERT_TRUE (plain.readable && expressive.readable);
    ASSERT_GT (plain.peak (), 0.0);
    EXPECT_EQ (expressive.samples != plain.samples, GetParam ().changesTheNote);
}

INSTANTIATE_TEST_SUITE_P (Messages, RenderToolExpressionTest, ::testing::ValuesIn (kExpressionCases),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

} // namespace
} // namespace Pelmora::render::test
