// pelmora-render's listings: the bundle's classes with an instance of each
// created and initialized, and a class's parameters after initialize, one
// line each, as many as the header announces: the unit's first, then the 80
// MIDI-controller parameters channel by channel.
#include "rendertoolfixture.h"

#include <regex>
#include <sstream>
#include <string>

namespace Pelmora::render::test {
namespace {

struct ListedParameter
{
    uint32_t id = 0;
    double defaultValue = 0.0;
    std::string title;
    std::string values {}; // what --set takes, as listed under the title
};

// The announced count of -1 tells a listing without a header from one that announces zero
// parameters.
struct ParameterListing
{
    bool headerFound = false;
    int announced = -1;
    std::vector<ListedParameter> parameters;
};

// "parameters of "NAME": N", then "  ID  0xHEX  default VALUE  TITLE" lines.
ParameterListing parseListing (const std::string& text, const std::string& className)
{
    ParameterListing listing;
    // The parentheses of a class name are escaped to match literally. Unescaped, those in "Pelmora
    // (MPE)" would form a group and the header line would not match.
    const std::regex header ("^parameters of \"" + std::regex_replace (className, std::regex (R"([()])"), R"(\$&)") +
                             "\": (\\d+)$");
    // Rows are matched whole and to the exact spacing. The default takes no minus sign or
    // exponent, so such a value ends up as an unexpected line.
    const std::regex line (R"(^ +(\d+)  0x([0-9A-F]{8})  default ([0-9.]+)  (.*)$)");
    const std::regex values (R"(^ {39}values (.+)$)");
    std::istringstream stream (text);
    for (std::string row; std::getline (stream, row);)
    {
        std::smatch match;
        if (std::regex_match (row, match, header))
        {
            listing.headerFound = true;
            listing.announced = std::stoi (match[1]);
        }
        else if (std::regex_match (row, match, line))
        {
            // The ID is printed in decimal and in hexadecimal, and both must give the same number:
            // 29 goes with 0x0000001D.
            const auto id = static_cast<uint32_t> (std::stoul (match[1]));
            EXPECT_EQ (id, std::stoul (match[2], nullptr, 16)) << row;
            // The values text starts empty and is filled by the row that follows. The branch below
            // takes one such row per parameter; a second one, or one ahead of the first parameter,
            // is reported as unexpected.
            listing.parameters.push_back ({id, std::stod (match[3]), match[4]});
        }
        else if (std::regex_match (row, match, values) && !listing.parameters.empty () &&
                 listing.parameters.back ().values.empty ())
            listing.parameters.back ().values = match[1];
        else
            ADD_FAILURE () << "unexpected line: " << row;
    }
    return listing;
}

constexpr uint32_t kControllerParameterBase = 0x10000000;
// The low 16 bits carry the channel times 0x100 plus the controller, at most 0x0F65 for controller
// 101 on the last channel, so clearing them leaves the base.
constexpr uint32_t kControllerIdMask = 0xFFFF0000;
// Sixteen channels times the twelve rows of kControllerRows. A row added there needs the same
// change here, because the test counts back from the end of the listing by this number.
constexpr int kControllerParameterCount = 16 * 12;

// restingValue: the controller's value at rest, its parameter's default.
struct ControllerRow
{
    uint32_t controller;
    const char* name;
    // On the MIDI scale of 0 to 127; the test divides it by 127, so Pan's 64 is expected as
    // 0.503937.
    int restingValue;
};
// The rows stand in the order expected within a channel, which is not ascending by controller
// number.
constexpr ControllerRow kControllerRows[] = {
    {5, "Portamento Time", 0},  {10, "Pan", 64},         {64, "Sustain", 0},    {65, "Portamento SW", 0},
    {84, "Portamento Ctrl", 0}, {11, "Expression", 127}, {101, "RPN MSB", 127}, {100, "RPN LSB", 127},
    {99, "NRPN MSB", 127},      {98, "NRPN LSB", 127},   {6, "Data Entry", 0},  {38, "Data Entry LSB", 0},
};
// The listing prints six decimals.
constexpr double kListedPrecision = 5e-7;

class RenderToolListingTest : public RenderToolTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (RenderToolListingTest, ListsAsManyParametersAsItAnnounces)
{
    const ToolRun result = run ({"--class", GetParam (), "--list-parameters"});
    ASSERT_TRUE (cleanSuccess (result));
    const ParameterListing listing = parseListing (result.standardOutput, GetParam ());
    ASSERT_TRUE (listing.headerFound) << result.standardOutput;
    EXPECT_EQ (listing.announced, static_cast<int> (listing.parameters.size ()));
    for (const ListedParameter& parameter : listing.parameters)
    {
        EXPECT_GE (parameter.defaultValue, 0.0) << parameter.title;
        EXPECT_LE (parameter.defaultValue, 1.0) << parameter.title;
        EXPECT_FALSE (parameter.values.empty ()) << parameter.title;
    }

    // The unit's parameters, then the controller parameters in channel order.
    ASSERT_GT (listing.parameters.size (), static_cast<size_t> (kControllerParameterCount));
    // The assertion above keeps this unsigned subtraction from wrapping and demands at least one
    // unit parameter ahead of the controllers.
    const size_t firstController = listing.parameters.size () - kControllerParameterCount;
    for (size_t index = 0; index < firstController; ++index)
        EXPECT_NE (listing.parameters[index].id & kControllerIdMask, kControllerParameterBase)
            << listing.parameters[index].title;
    size_t index = firstController;
    for (int channel = 0; channel < 16; ++channel)
    {
        for (const ControllerRow& row : kControllerRows)
        {
            const ListedParameter& parameter = listing.parameters[index++];
            // Channel index 1 with controller 64 gives 0x10000140.
            EXPECT_EQ (parameter.id,
                       kControllerParameterBase + static_cast<uint32_t> (channel) * 0x100u + row.controller);
            // Titles count channels from 1 while IDs count from 0, so the ID 0x1000000A is titled
            // "Pan Ch1".
            EXPECT_EQ (parameter.title, std::string (row.name) + " Ch" + std::to_string (channel + 1));
            EXPECT_NEAR (parameter.defaultValue, row.restingValue / 127.0, kListedPrecision) << parameter.title;
        }
    }
}

// GoogleTest names take no spaces or parentheses, which rules out "Pelmora (MPE)" itself. The
// suffix goes by position, so the order of the values matters.
INSTANTIATE_TEST_SUITE_P (Classes, RenderToolListingTest, ::testing::Values ("Pelmora (MPE)", "Pelmora"),
                          [] (const auto& paramInfo) { return std::string (paramInfo.index == 0 ? "Mpe" : "Plain"); });

TEST_F (RenderToolTest, ListsBothClassesAndInitializesAnInstanceOfEach)
{
    const ToolRun result = run ({"--list-classes"});
    ASSERT_TRUE (cleanSuccess (result));
    const std::string& out = result.standardOutput;
    // The closing newline keeps a count such as 20 from matching.
    EXPECT_NE (out.find ("classes: 2\n"), std::string::npos) << out;
    EXPECT_NE (out.find ("[0] \"Pelmora (MPE)\"\n"), std::string::npos) << out;
    EXPECT_NE (out.find ("[1] \"Pelmora\"\n"), std::string::npos) << out;
    EXPECT_NE (out.find ("  \"Pelmora (MPE)\": created in "), std::string::npos) << out;
    EXPECT_NE (out.find ("  \"Pelmora\": created in "), std::string::npos) << out;
}

TEST_F (RenderToolTest, HelpListsTheOptionsAndExitsCleanly)
{
    const ToolRun result = run ({"--help"});
    ASSERT_TRUE (cleanSuccess (result));
    for (const char* option : {"--bundle", "--class", "--midi", "--output", "--sample-rate", "--block-size", "--tail",
                               "--float", "--load-state", "--save-state", "--list-classes", "--list-parameters",
                               "--set", "--preset", "--allow-silent", "--version"})
        EXPECT_NE (result.standardOutput.find (option), std::string::npos) << option;
}

} // namespace
} // namespace Pelmora::render::test
