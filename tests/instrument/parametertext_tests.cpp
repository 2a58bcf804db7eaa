// The unit's parameters as a host's generic editor shows them, through the
// built bundle: each value as text in the unit's terms (the names of an
// indexed parameter's values, On and Off, numbers of sensible precision),
// text typed back into values, and the unit's name in the parameter's
// units. The normalized values, IDs and defaults stay what they were.
#include "support/hostreads.h"
#include "support/plugininstance.h"

#include "engine/parametertable.h"
#include "engine/presets.h"
#include "fakeunits/fakeunitregistration.h"
#include "platform/auparametertree.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Pelmora::InstrumentTests {
namespace {

using namespace Steinberg;
using namespace Pelmora::reference;
using Pelmora::Test::PluginInstance;

// Reads up to the zero terminator. A unit outside ASCII becomes '?', so unexpected text shows as a
// mismatch in the comparison instead of being dropped.
std::string ascii (const Vst::String128 text)
{
    std::string result;
    for (const Vst::TChar* unit = text; *unit; ++unit)
        result += *unit < 0x80 ? char (*unit) : '?';
    return result;
}

// Widens each char to one UTF-16 unit without decoding, so it is right for ASCII input only.
std::u16string utf16 (const std::string& text)
{
    return std::u16string (text.begin (), text.end ());
}

class ParameterText : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the bodies can use the controller
    // without checking it again.
    void SetUp () override
    {
        ASSERT_TRUE (host->complete ());
        ASSERT_EQ (host->initialize (), kResultOk);
    }

    Vst::IEditController& controller () { return *host->controller (); }

    std::string text (Vst::ParamID id, Vst::ParamValue normalized)
    {
        // Zeroed first, so a refused call that leaves the buffer alone reads as an empty string
        // and not as garbage.
        Vst::String128 string {};
        EXPECT_EQ (controller ().getParamStringByValue (id, normalized, string), kResultOk);
        return ascii (string);
    }

    // The normalized value of the text, or -1 when the controller refuses it.
    double valueOf (Vst::ParamID id, const std::string& typed)
    {
        // A named, writable copy, because the interface takes a non-const character pointer that
        // must stay valid during the call.
        std::u16string entry = utf16 (typed);
        // Starts at -2, which is neither a normalized value nor the -1 of a refusal, so a
        // controller that reports success without writing a value is noticed.
        Vst::ParamValue normalized = -2.0;
        if (controller ().getParamValueByString (id, reinterpret_cast<Vst::TChar*> (entry.data ()), normalized) !=
            kResultOk)
            return -1.0;
        return normalized;
    }

    // The controller hands out records by index, not by ID, so this walks all of them. With an
    // unknown ID it records a failure and returns whatever the last read left in info; the caller
    // carries on with that.
    Vst::ParameterInfo infoOf (Vst::ParamID id)
    {
        Vst::ParameterInfo info {};
        for (int32 i = 0; i < controller ().getParameterCount (); ++i)
            if (controller ().getParameterInfo (i, info) == kResultOk && info.id == id)
                return info;
        ADD_FAILURE () << "no parameter " << id;
        return info;
    }

    // GoogleTest builds a new fixture for each test, so every test gets its own instance of the
    // last listed class. It exists before SetUp runs, which initializes it.
    std::unique_ptr<PluginInstance> host {
        std::make_unique<PluginInstance> (Pelmora::Test::expectedPluginClasses ().back ())};
};

// The scale is linear between the descriptor's ends. Cutoff runs from 20 to 20000, so 2500 Hz is
// 2480 / 19980, about 0.124. The address must be in the parameter table, since the lookup's result
// is dereferenced unchecked.
double normalizedOf (ParameterAddress address, double unitValue)
{
    const ParameterDescriptor& d = *findParameter (address);
    return (unitValue - d.minValue) / (double (d.maxValue) - d.minValue);
}

// Channels count from 0 here, so index 3 is channel 4.
const auto kBendCh4 = channelControlAddress (3, kPitchBendSlot);

TEST_F (ParameterText, ValuesShowInTheUnitsTermsBesideTheUnitsName)
{
    struct Case
    {
        ParameterAddress address;
        double normalized;
        const char* text;
        const char* units;
    };
    // Decimals shrink as numbers grow: 0.630, 2.00, 25.0, 2500. The attack time carries one more
    // than others of its size (10.00 against 25.0), so its 0.0010 minimum does not collapse to
    // zero. The presets are numbered 0 to 5, so 0.55 is 2.75 and shows preset 3, the same one as
    // 0.6.
    const Case cases[] {
        {kPreset, 0.0, "Init", ""},
        {kPreset, 0.6, "Pluck Bass", ""},
        {kPreset, 0.55, "Pluck Bass", ""}, // between two presets: the nearest, as the unit plays it
        {kPreset, 1.0, "Expressive Lead", ""},
        {kCutoff, normalizedOf (kCutoff, 2500.0), "2500", "Hz"},
        {kCutoff, 0.0, "20.0", "Hz"},
        {kCutoff, 1.0, "20000", "Hz"},
        {kVolume, normalizedOf (kVolume, -6.0), "-6.00", "dB"},
        {kVolume, 0.0, "-60.0", "dB"},
        {kAmpAttack, 0.0, "0.0010", "s"},
        {kAmpAttack, 1.0, "10.00", "s"},
        {kOscShape, 0.25, "25.0", "%"},
        {kFilterEnvAmount, 0.5, "0.00", "oct"},
        {kOscShape, 0.0, "0.00", "%"},
        {kBendRange, normalizedOf (kBendRange, 2.0), "2.00", "semitones"},
        {kFmRatio, normalizedOf (kFmRatio, 2.0), "2.00", ""},
        {kBendCh4, 0.5, "8192", ""}, // 8191.5 in the unit: bend's normalized scale is 16383 wide
        {kBendCh4, 1.0, "16383", ""},
        {channelControlAddress (0, kChannelVolumeSlot), 0.63, "0.630", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "address " << c.address << ", normalized " << c.normalized);
        // A unit parameter's ID is its address, so the cast is the whole mapping.
        EXPECT_EQ (text (Vst::ParamID (c.address), c.normalized), c.text);
        // The unit's name travels in the parameter's record and the value text leaves it out; a
        // host that puts the two side by side would otherwise show it twice.
        EXPECT_EQ (ascii (infoOf (Vst::ParamID (c.address)).units), c.units);
    }
}

TEST_F (ParameterText, TypedTextBecomesTheValueItNames)
{
    struct Case
    {
        ParameterAddress address;
        const char* typed;
        double normalized; // -1: refused
    };
    // A number out of range is clamped to the nearer end, but a wrong unit or unreadable text is
    // refused. Units match in any case, with or without a space, and the prefixes scale: 2.5 kHz
    // is 2500 Hz, 5 ms is 0.005 s. A preset can be typed by name or by number, 3 being 3 / 5 =
    // 0.6. The bend product reduces to 8192 / 16383, about 0.50003, and 16384 lies one past the
    // top, so it becomes 1.0.
    const Case cases[] {
        {kCutoff, "440", normalizedOf (kCutoff, 440.0)},
        {kCutoff, " 440 Hz ", normalizedOf (kCutoff, 440.0)},
        {kCutoff, "440hz", normalizedOf (kCutoff, 440.0)},
        {kCutoff, "+1e3", normalizedOf (kCutoff, 1000.0)},
        {kCutoff, "50000", 1.0}, // beyond the range: its end
        {kCutoff, "2.5 kHz", normalizedOf (kCutoff, 2500.0)},
        {kCutoff, "0.44khz", normalizedOf (kCutoff, 440.0)},
        {kAmpAttack, "5 ms", normalizedOf (kAmpAttack, 0.005)},
        {kAmpAttack, "250ms", normalizedOf (kAmpAttack, 0.25)},
        {kAmpAttack, "1.5 s", normalizedOf (kAmpAttack, 1.5)},
        {kCutoff, "5 ms", -1.0},
        {kAmpAttack, "2 kHz", -1.0},
        {kVolume, "-6 mdB", -1.0},
        {kCutoff, "440 dB", -1.0},
        {kCutoff, "loud", -1.0},
        {kCutoff, "", -1.0},
        {kCutoff, "nan", -1.0},
        {kVolume, "-6", normalizedOf (kVolume, -6.0)},
        {kPreset, "warm pad", 0.4},
        {kPreset, "Expressive Lead", 1.0},
        {kPreset, "3", 0.6},
        {kPreset, "Cello", -1.0},
        {kBendCh4, "8192", 8192.0 / 16384.0 * (16384.0 / 16383.0)},
        {kBendCh4, "16384", 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "address " << c.address << ", \"" << c.typed << "\"");
        const double value = valueOf (Vst::ParamID (c.address), c.typed);
        // A refusal is the exact -1.0 that valueOf returns, so it is compared exactly; converted
        // values are allowed some rounding.
        if (c.normalized < 0.0)
            EXPECT_EQ (value, -1.0);
        else
            EXPECT_NEAR (value, c.normalized, 1e-6);
    }
}

// Whatever a host shows, typed back, shows the same again; the parameters
// stay continuous and automatable, as their normalized values travel.
TEST_F (ParameterText, EveryUnitParameterReadsBackWhatItShowsAndStaysContinuous)
{
    for (const ParameterDescriptor& d : allParameters ())
    {
        const auto id = Vst::ParamID (d.address);
        SCOPED_TRACE (ascii (infoOf (id).title));
        const Vst::ParameterInfo info = infoOf (id);
        // Step count 0 means continuous in VST3. It is expected even of the preset parameter,
        // although that one shows names.
        EXPECT_EQ (info.stepCount, 0);
        // Compared as a whole, so an additional flag, such as one marking a list, fails as well.
        EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate);
        for (double normalized : {0.0, 0.37, 1.0})
        {
            const std::string shown = text (id, normalized);
            const double typedBack = valueOf (id, shown);
            ASSERT_GE (typedBack, 0.0) << "\"" << shown << "\" is refused";
            // The texts are compared, not the values, because showing a value rounds it. Cutoff at
            // 0.37 is 7412.6 Hz but shows in whole hertz, so what comes back is slightly off 0.37
            // and must only show the same.
            EXPECT_EQ (text (id, typedBack), shown);
        }
    }
}

// The controller parameters show the value the unit receives: Pan as a
// position, the switches as On (64 and above, as MIDI defines them) or Off,
// the others as the data byte; what is typed back becomes the byte it names.
TEST_F (ParameterText, ControllerParametersShowAndTakeTheirMidiValues)
{
    // These IDs are 0x10000000 plus 0x100 times the channel index plus the controller number:
    // 0x10000340 is channel index 3 with controller 0x40, which is 64, the sustain pedal.
    constexpr Vst::ParamID kPortamentoTimeCh1 = 0x10000005;
    constexpr Vst::ParamID kPanCh1 = 0x1000000A;
    constexpr Vst::ParamID kSustainCh4 = 0x10000340;
    constexpr Vst::ParamID kPortamentoSwitchCh16 = 0x10000F41;
    constexpr Vst::ParamID kPortamentoCtrlCh16 = 0x10000F54;
    struct Shown
    {
        Vst::ParamID id;
        double normalized;
        const char* text;
    };
    // A normalized value becomes the nearest data byte first: 0.5 is 63.5 and goes to 64, which is
    // centre for Pan and On for a switch, while 0.49 is 62.2 and stays Off. Pan counts from byte
    // 64, so the left side reaches 64 and the right side only 63.
    const Shown shownCases[] {
        {kPanCh1, 0.0, "L 64"},
        {kPanCh1, 63 / 127.0, "L 1"},
        {kPanCh1, 64 / 127.0, "C"},
        {kPanCh1, 0.5, "C"}, // 64 on the way to the unit
        {kPanCh1, 65 / 127.0, "R 1"},
        {kPanCh1, 1.0, "R 63"},
        {kSustainCh4, 0.0, "Off"},
        {kSustainCh4, 63 / 127.0, "Off"},
        {kSustainCh4, 0.5, "On"},
        {kSustainCh4, 1.0, "On"},
        {kPortamentoSwitchCh16, 0.49, "Off"},
        {kPortamentoSwitchCh16, 0.5, "On"},
        {kPortamentoTimeCh1, 100 / 127.0, "100"},
        {kPortamentoTimeCh1, 0.0, "0"},
        {kPortamentoCtrlCh16, 1.0, "127"},
    };
    for (const Shown& c : shownCases)
    {
        SCOPED_TRACE (testing::Message () << std::hex << c.id << std::dec << " at " << c.normalized);
        EXPECT_EQ (text (c.id, c.normalized), c.text);
        EXPECT_EQ (ascii (infoOf (c.id).units), "");
    }

    struct Typed
    {
        Vst::ParamID id;
        const char* typed;
        int byte; // -1: refused
    };
    // Unlike the unit's own parameters, a number out of range is refused here, not clamped, and so
    // is a fraction. Pan positions convert around 64: "l1" is 64 - 1 = 63, while "r 64" would be
    // 128 and has no byte. "L 0" is refused too; the centre is written "C". A bare number is the
    // byte itself, even for Pan and the switches.
    const Typed typedCases[] {
        {kPanCh1, "L 64", 0},
        {kPanCh1, "l1", 63},
        {kPanCh1, " c ", 64},
        {kPanCh1, "R 63", 127},
        {kPanCh1, "r 64", -1},
        {kPanCh1, "L 0", -1},
        {kPanCh1, "70", 70},
        {kPanCh1, "left", -1},
        {kSustainCh4, "on", 127},
        {kSustainCh4, "OFF", 0},
        {kSustainCh4, "64", 64},
        {kSustainCh4, "128", -1},
        {kSustainCh4, "maybe", -1},
        {kPortamentoTimeCh1, "100", 100},
        {kPortamentoTimeCh1, "-1", -1},
        {kPortamentoTimeCh1, "1.5", -1},
        {kPortamentoCtrlCh16, "", -1},
    };
    for (const Typed& c : typedCases)
    {
        SCOPED_TRACE (testing::Message () << std::hex << c.id << std::dec << " \"" << c.typed << "\"");
        // Exact equality holds the controller to the same double as byte / 127.0, not merely to
        // one that rounds to the same byte.
        EXPECT_EQ (valueOf (c.id, c.typed), c.byte < 0 ? -1.0 : c.byte / 127.0);
    }

    // Every controller parameter reads back what it shows.
    for (Vst::ParamID id : Pelmora::Test::parameterIds (controller ()))
    {
        // Lower IDs are the unit's own parameters, which have their own round-trip test.
        if (id < 0x10000000)
            continue;
        for (double normalized : {0.0, 0.37, 0.5, 1.0})
        {
            const std::string shown = text (id, normalized);
            // Only the text has to survive: a switch at 0.37 shows Off and comes back as 0, which
            // shows Off again.
            EXPECT_EQ (text (id, valueOf (id, shown)), shown) << std::hex << id;
        }
    }
}

// Units other than the reference instrument's: a boolean, an indexed
// parameter with a value the unit does not name, a unit of its own name.
TEST (ParameterTextOfOtherUnits, BooleansIndexedValuesWithoutNamesAndCustomUnits)
{
    FakeUnits::FakeUnitConfig config;
    // Mode runs from 1 to 4 but has three names, the second of them empty, so it covers both a
    // blank name and a value past the end of the list.
    config.parameters = {
        {1, "bypass", "Bypass", 0.f, 1.f, 1.f, platform::kAudioUnitParameterUnit_Boolean},
        {2, "mode", "Mode", 1.f, 4.f, 1.f, platform::kAudioUnitParameterUnit_Indexed, std::nullopt, {"One", "", "Three"}},
        {3, "drive", "Drive", 0.f, 10.f, 5.f, platform::kAudioUnitParameterUnit_CustomUnit, "stars"},
        {4, "plain", "Plain", 0.f, 1.f, 0.5f},
    };
    // Declared before the host, so it is in place when the instance is made and is destroyed after
    // it.
    FakeUnits::FakeUnitRegistration registration (config);
    // Made here instead of by the ParameterText fixture, whose instance would exist before the
    // registration does.
    PluginInstance host (Pelmora::Test::expectedPluginClasses ().front ());
    ASSERT_TRUE (host.complete ());
    ASSERT_EQ (host.initialize (), kResultOk);
    auto shown = [&host] (Vst::ParamID id, double normalized) {
        Vst::String128 string {};
        EXPECT_EQ (host.controller ()->getParamStringByValue (id, normalized, string), kResultOk);
        return ascii (string);
    };
    EXPECT_EQ (shown (1, 0.0), "Off");
    EXPECT_EQ (shown (1, 0.4999), "Off");
    EXPECT_EQ (shown (1, 0.5), "On") << "a host may send 0.5; the unit takes it as on";
    EXPECT_EQ (shown (1, 1.0), "On");
    EXPECT_EQ (shown (2, 0.0), "One");
    // A third of the way from 1 to 4 is 2, whose name is empty.
    EXPECT_EQ (shown (2, 1.0 / 3.0), "2") << "a value without a name shows its number";
    EXPECT_EQ (shown (2, 2.0 / 3.0), "Three");
    EXPECT_EQ (shown (2, 1.0), "4") << "a value past the names shows its number";
    EXPECT_EQ (shown (3, 0.5), "5.00");
    EXPECT_EQ (shown (4, 0.5), "0.500");

    std::u16string on = utf16 ("on");
    Vst::ParamValue normalized = -1.0;
    EXPECT_EQ (host.controller ()->getParamValueByString (1, reinterpret_cast<Vst::TChar*> (on.data ()), normalized),
               kResultOk);
    EXPECT_EQ (normalized, 1.0);
    std::u16string stars = utf16 ("2.5 stars");
    EXPECT_EQ (host.controller ()->getParamValueByString (3, reinterpret_cast<Vst::TChar*> (stars.data ()),
                                                          normalized),
               kResultOk);
    // 2.5 on a range of 0 to 10 is 0.25; the custom unit's name is accepted after the number like
    // a built-in one.
    EXPECT_NEAR (normalized, 0.25, 1e-7);

    Vst::ParameterInfo info {};
    // The argument is an index, not an ID: index 2 is the third parameter, "drive", whose ID is 3.
    ASSERT_EQ (host.controller ()->getParameterInfo (2, info), kResultOk);
    EXPECT_EQ (ascii (info.units), "stars");
}

} // namespace
} // namespace Pelmora::InstrumentTests
