// pelmora-render's --set, --set-normalized and --preset, run as a process:
// a parameter named by title (in any case) or by ID takes the same value; a
// value in the unit's terms, at the ends of the range --list-parameters
// shows, renders as the normalized ends do; the value reaches the sound; a
// preset is chosen by name or by number, and an unknown one is refused.
#include "rendertoolfixture.h"
#include "wavfile.h"

#include <regex>
#include <string>

namespace Pelmora::render::test {
namespace {

class RenderToolParameterTest : public RenderToolTest
{
public:
    void SetUp () override
    {
        RenderToolTest::SetUp ();
        midi = scratchFile ("small.mid", smallMidiFile ());
    }

    // The small file rendered in float with these extra arguments.
    WavFile render (const std::vector<std::string>& extra)
    {
        std::vector<std::string> arguments = {midi, "-o", scratchPath ("out.wav"), "--float"};
        arguments.insert (arguments.end (), extra.begin (), extra.end ());
        const ToolRun result = run (arguments);
        EXPECT_TRUE (cleanSuccess (result));
        return readWavFile (scratchPath ("out.wav"));
    }

    // The "values ..." line listed under the parameter with this title.
    std::string listedValues (const std::string& title)
    {
        const ToolRun listing = run ({"--list-parameters"});
        EXPECT_TRUE (cleanSuccess (listing));
        std::smatch match;
        const std::regex row ("  " + title + "\\n +values ([^\\n]+)\\n");
        if (!std::regex_search (listing.standardOutput, match, row))
        {
            ADD_FAILURE () << "no " << title << " in the listing";
            return {};
        }
        return match[1];
    }

    std::string midi;
};

TEST_F (RenderToolParameterTest, ATitleInAnyCaseAndAnIdNameTheSameParameter)
{
    const WavFile defaults = render ({});
    const WavFile byTitle = render ({"--set-normalized", "Volume=0.25"});
    ASSERT_TRUE (defaults.readable && byTitle.readable);
    EXPECT_LT (byTitle.peak (), defaults.peak () * 0.7) << "the lower volume reaches the sound";
    EXPECT_GT (byTitle.peak (), 0.0);
    for (const char* name : {"volume", "29", "0x1D"})
        EXPECT_EQ (render ({"--set-normalized", std::string (name) + "=0.25"}).samples, byTitle.samples) << name;
    // Settings apply in order: the later one wins.
    EXPECT_EQ (render ({"--set-normalized", "Volume=0.9", "--set-normalized", "Volume=0.25"}).samples,
               byTitle.samples);
}

TEST_F (RenderToolParameterTest, ValuesInTheUnitsTermsAtTheListedEndsAreTheNormalizedEnds)
{
    const std::string values = listedValues ("Cutoff");
    std::smatch ends;
    ASSERT_TRUE (std::regex_match (values, ends, std::regex (R"((-?[0-9.]+)[^ ]* ?.* to (-?[0-9.]+).*)"))) << values;
    for (const auto& [text, normalized] : {std::pair {ends[1].str (), "0"}, std::pair {ends[2].str (), "1"}})
    {
        SCOPED_TRACE ("Cutoff=" + text);
        const WavFile unitTerms = render ({"--set", "Cutoff=" + text});
        const WavFile normalizedTerms = render ({"--set-normalized", std::string ("Cutoff=") + normalized});
        ASSERT_TRUE (unitTerms.readable && normalizedTerms.readable);
        EXPECT_EQ (unitTerms.samples, normalizedTerms.samples);
    }
    EXPECT_NE (render ({"--set-normalized", "Cutoff=0"}).samples, render ({"--set-normalized", "Cutoff=1"}).samples);
}

TEST_F (RenderToolParameterTest, APresetIsChosenByNameOrNumber)
{
    // The reference instrument names its presets; the listing shows them.
    const std::string values = listedValues ("Preset");
    const auto firstComma = values.find (", ");
    ASSERT_NE (firstComma, std::string::npos) << values;
    const auto secondStart = firstComma + 2;
    const std::string second = values.substr (secondStart, values.find (", ", secondStart) - secondStart);
    const WavFile byNumber = render ({"--preset", "1"});
    ASSERT_TRUE (byNumber.readable);
    EXPECT_EQ (render ({"--preset", second}).samples, byNumber.samples) << second;
    EXPECT_NE (render ({"--preset", "0"}).samples, byNumber.samples);

    const ToolRun unknown = run ({midi, "-o", scratchPath ("out.wav"), "--preset", "No Such Preset"});
    ASSERT_TRUE (unknown.exited);
    EXPECT_EQ (unknown.exitCode, 12) << unknown.standardError;
}

} // namespace
} // namespace Pelmora::render::test
