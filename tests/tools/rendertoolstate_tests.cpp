// pelmora-render's state files: a state saved after one render and loaded
// before another comes out of that render unchanged, and a file that is no
// state of the plug-in leaves the instance at its defaults with one line
// saying so, while the render goes ahead.
#include "rendertoolfixture.h"
#include "wavfile.h"

#include <filesystem>
#include <regex>
#include <string>

namespace Pelmora::render::test {
namespace {

// A render of the notes-only file that saves the state it ends in.
ToolRun renderSavingState (const RenderToolTest& test, const std::string& statePath,
                           std::vector<std::string> more = {})
{
    std::vector<std::string> arguments = {"--midi",       test.scratchPath ("notes.mid"),
                                          "--output",     test.scratchPath ("out.wav"),
                                          "--save-state", statePath};
    arguments.insert (arguments.end (), more.begin (), more.end ());
    return test.run (arguments);
}

class RenderToolStateTest : public RenderToolTest
{
public:
    void SetUp () override
    {
        RenderToolTest::SetUp ();
        scratchFile ("small.mid", smallMidiFile ());
        scratchFile ("notes.mid", notesOnlyMidiFile ());
        // The state of an instance that rendered from its defaults.
        ASSERT_TRUE (cleanSuccess (renderSavingState (*this, scratchPath ("default.state"))));
        defaultState = readFileBytes (scratchPath ("default.state"));
    }

    Bytes defaultState;
};

TEST_F (RenderToolStateTest, ASavedStateLoadsAndSavesBackUnchanged)
{
    // The demo moves the expression of most channels, so its end state is
    // not the default one.
    ASSERT_TRUE (
        cleanSuccess (run ({"--output", scratchPath ("demo.wav"), "--save-state", scratchPath ("demo.state")})));
    const Bytes demoState = readFileBytes (scratchPath ("demo.state"));
    ASSERT_GE (demoState.size (), 4u);
    EXPECT_NE (demoState, defaultState);

    const ToolRun loaded =
        renderSavingState (*this, scratchPath ("again.state"), {"--load-state", scratchPath ("demo.state"), "-v"});
    ASSERT_TRUE (cleanSuccess (loaded));
    EXPECT_EQ (readFileBytes (scratchPath ("again.state")), demoState);

    // The unit tells its observers about the values the state set; a
    // restore is no edit of the user's, so none of them reaches the host as
    // an output parameter change.
    std::smatch match;
    ASSERT_TRUE (std::regex_search (loaded.standardOutput, match, std::regex (R"((\d+) parameter changes? reported)")))
        << loaded.standardOutput;
    EXPECT_EQ (std::stoi (match[1]), 0);
}

TEST_F (RenderToolStateTest, TheSameLoadedStateRendersTheSameAudio)
{
    ASSERT_TRUE (
        cleanSuccess (run ({"--output", scratchPath ("demo.wav"), "--save-state", scratchPath ("demo.state")})));
    WavFile renders[2];
    for (WavFile& wav : renders)
    {
        ASSERT_TRUE (cleanSuccess (run ({"--midi", scratchPath ("small.mid"), "--output", scratchPath ("loaded.wav"),
                                         "--float", "--load-state", scratchPath ("demo.state")})));
        wav = readWavFile (scratchPath ("loaded.wav"));
        ASSERT_TRUE (wav.readable) << wav.error;
    }
    EXPECT_EQ (renders[0].samples, renders[1].samples);
}

struct BadStateCase
{
    const char* name;
    Bytes bytes;
};

class RenderToolBadStateTest : public RenderToolStateTest, public ::testing::WithParamInterface<BadStateCase>
{
};

TEST_P (RenderToolBadStateTest, IsReportedInOneLineAndTheDefaultsRender)
{
    const std::string statePath = scratchFile ("bad.state", GetParam ().bytes);
    std::filesystem::remove (scratchPath ("out.wav"));
    const ToolRun result = renderSavingState (*this, scratchPath ("after.state"), {"--load-state", statePath});
    ASSERT_TRUE (result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ (result.exitCode, 0);
    const auto lines = result.errorLines ();
    ASSERT_EQ (lines.size (), 1u) << result.standardError;
    EXPECT_NE (lines[0].find ("state file " + statePath), std::string::npos) << lines[0];
    EXPECT_NE (lines[0].find ("rendering with the unit's defaults"), std::string::npos) << lines[0];
    EXPECT_TRUE (readWavFile (scratchPath ("out.wav")).readable);
    EXPECT_EQ (readFileBytes (scratchPath ("after.state")), defaultState);
}

const BadStateCase kBadStates[] = {
    {"Empty", {}},
    {"LengthWithoutBytes", {0x64, 0x00, 0x00, 0x00}},
    {"TextThatIsNoPropertyList", {0x05, 0x00, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o'}},
    {"XmlPropertyListOfAnArray",
     [] {
         const std::string xml =
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>";
         Bytes bytes = {static_cast<uint8_t> (xml.size ()), 0, 0, 0};
         bytes.insert (bytes.end (), xml.begin (), xml.end ());
         return bytes;
     }()},
};

INSTANTIATE_TEST_SUITE_P (Files, RenderToolBadStateTest, ::testing::ValuesIn (kBadStates),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

// Streams that carry no state the plug-in could use, which it takes as no
// state (its answer is kResultOk): the render goes ahead from the defaults
// without a word.
class RenderToolNoStateTest : public RenderToolStateTest, public ::testing::WithParamInterface<BadStateCase>
{
};

TEST_P (RenderToolNoStateTest, RendersTheDefaultsQuietly)
{
    const std::string statePath = scratchFile ("none.state", GetParam ().bytes);
    const ToolRun result = renderSavingState (*this, scratchPath ("after.state"), {"--load-state", statePath});
    EXPECT_TRUE (cleanSuccess (result)) << result.standardError;
    EXPECT_EQ (readFileBytes (scratchPath ("after.state")), defaultState);
}

const BadStateCase kNoStates[] = {
    {"ShorterThanItsLength", {0x02, 0x00, 0x00, 0x00, 0x01}},
    {"NegativeLength", {0xFF, 0xFF, 0xFF, 0xFF, 'b', 'p', 'l', 'i', 's', 't'}},
    {"ZeroLength", {0x00, 0x00, 0x00, 0x00}},
};

INSTANTIATE_TEST_SUITE_P (Files, RenderToolNoStateTest, ::testing::ValuesIn (kNoStates),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

} // namespace
} // namespace Pelmora::render::test
