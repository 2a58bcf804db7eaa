// The controller parameters' values in the state, through the built module
// over a fake unit: saved after the blob, restored to the controller and
// handed to the unit as control changes before the next rendered block's own
// events; a state without the section (as saved before there was one), or
// with a damaged one, brings them to rest; a blob the unit cannot use
// changes nothing and is answered with kResultFalse.
#include "statefixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace Pelmora::StateTests {
namespace {

using namespace Steinberg;
using Pelmora::Test::ControllerBytes;
using Pelmora::Test::ProcessBlock;
using Pelmora::Test::restingControllerBytes;
using platform::PropertyList;

constexpr Vst::ParamID kPanCh1 = 0x1000000A;
constexpr Vst::ParamID kSustainCh4 = 0x10000340;
constexpr Vst::ParamID kPortamentoTimeCh16 = 0x10000F05;

// A state whose controllers are not at rest: Pan Ch1 hard left, Sustain Ch4
// down, Portamento Time Ch16 at 100.
ControllerBytes movedControllers ()
{
    ControllerBytes values = restingControllerBytes ();
    values[Pelmora::Test::controllerByteIndex (kPanCh1)] = 0;
    values[Pelmora::Test::controllerByteIndex (kSustainCh4)] = 127;
    values[Pelmora::Test::controllerByteIndex (kPortamentoTimeCh16)] = 100;
    return values;
}

std::vector<uint8_t> stateWith (const ControllerBytes& values)
{
    return Pelmora::Test::stateOf (binaryBlob (savedState ()), Pelmora::Test::controllerSection (values));
}

class ControllerValues : public ::testing::Test
{
protected:
    tresult restore (const std::vector<uint8_t>& bytes, bool alsoController = true)
    {
        TestStream forComponent (bytes);
        const tresult answer = host.instance.component ()->setState (&forComponent);
        if (!alsoController)
            return answer;
        TestStream forController (bytes);
        EXPECT_EQ (host.controller->setComponentState (&forController), answer);
        return answer;
    }

    // The MIDI the unit's render got in one block that carries a note at
    // offset 0.
    std::vector<FakeUnits::RecordedEvent> eventsOfABlock ()
    {
        ProcessBlock block;
        block.addNoteOn (0, 60, 1.f, 0);
        host.process (block);
        return Pelmora::Test::midiOfLastRender (*host.unit ());
    }

    double controllerValue (Vst::ParamID id) const { return host.controller->getParamNormalized (id); }

    Pelmora::Test::HostedProcessor host {holding (defaultState ()), Pelmora::Test::mpeClass ()};
};

// The usual reopen (setState, then setComponentState), setState alone (as
// Carla restores), and either one before activation.
TEST (RestoredControllerValues, ReachTheControllerAndTheUnitBeforeTheBlocksOwnEvents)
{
    for (const bool alsoController : {true, false})
        for (const bool beforeActivation : {true, false})
        {
            SCOPED_TRACE (testing::Message () << "setComponentState too: " << alsoController
                                              << ", before activation: " << beforeActivation);
            Pelmora::Test::HostedProcessor instance (holding (defaultState ()), Pelmora::Test::mpeClass ());
            if (!beforeActivation)
                instance.activate ();
            const std::vector<uint8_t> bytes = stateWith (movedControllers ());
            TestStream forComponent (bytes);
            ASSERT_EQ (instance.instance.component ()->setState (&forComponent), kResultOk);
            if (alsoController)
            {
                TestStream forController (bytes);
                ASSERT_EQ (instance.controller->setComponentState (&forController), kResultOk);
            }
            if (beforeActivation)
                instance.activate ();

            EXPECT_EQ (instance.controller->getParamNormalized (kPanCh1), 0.0);
            EXPECT_EQ (instance.controller->getParamNormalized (kSustainCh4), 1.0);
            EXPECT_EQ (instance.controller->getParamNormalized (kPortamentoTimeCh16), 100 / 127.0);
            EXPECT_EQ (savedStream (*instance.instance.component ()), bytes);

            ProcessBlock block;
            block.addNoteOn (0, 60, 1.f, 0);
            instance.process (block);
            const auto midi = Pelmora::Test::midiOfLastRender (*instance.unit ());
            ASSERT_EQ (midi.size (), 4u) << "three control changes, each once, then the note";
            using Bytes = std::array<uint8_t, 3>;
            EXPECT_EQ (midi[0].bytes, (Bytes {0xB0, 10, 0}));
            EXPECT_EQ (midi[1].bytes, (Bytes {0xB3, 64, 127}));
            EXPECT_EQ (midi[2].bytes, (Bytes {0xBF, 5, 100}));
            EXPECT_EQ (midi[3].bytes, (Bytes {0x90, 60, 127}));
            for (const auto& event : midi)
                EXPECT_EQ (event.sampleTime, midi[3].sampleTime) << "at the block's first frame";

            // Handed over once: the next block has only its own events.
            ProcessBlock next;
            instance.process (next);
            EXPECT_TRUE (Pelmora::Test::midiOfLastRender (*instance.unit ()).empty ());
        }
}

// What the host sets in a processing call is what the state saves, and a
// restore of the same values sends the unit nothing it already has.
TEST_F (ControllerValues, TheHostsValuesAreSavedAndARestoreOfThemSendsNothing)
{
    host.activate ();
    ProcessBlock block;
    block.addPoint (kPanCh1, 0, 0.0);
    block.addPoint (kSustainCh4, 17, 1.0);
    block.addPoint (kPortamentoTimeCh16, 30, 100 / 127.0);
    host.process (block);
    const std::vector<uint8_t> saved = savedStream (*host.instance.component ());
    EXPECT_EQ (Pelmora::Test::splitState (saved).after, Pelmora::Test::controllerSection (movedControllers ()));

    ASSERT_EQ (restore (saved), kResultOk);
    EXPECT_EQ (eventsOfABlock ().size (), 1u) << "only the note";
    EXPECT_EQ (savedStream (*host.instance.component ()), saved);
}

// A state saved before the section existed: the unit's part loads as it
// always did, every controller comes to rest, and the unit hears only of the
// controllers that were not at rest.
TEST_F (ControllerValues, AStateWithoutTheSectionBringsTheControllersToRest)
{
    host.activate ();
    ASSERT_EQ (restore (stateWith (movedControllers ())), kResultOk);
    eventsOfABlock ();

    ASSERT_EQ (restore (lengthThen (int32 (binaryBlob (savedState ()).size ()), binaryBlob (savedState ()))),
               kResultOk);

    EXPECT_EQ (host.unit ()->fullState (), savedState ());
    EXPECT_EQ (controllerValue (kPanCh1), 64 / 127.0);
    EXPECT_EQ (controllerValue (kSustainCh4), 0.0);
    EXPECT_EQ (savedStream (*host.instance.component ()), stateWith (restingControllerBytes ()));
    const auto midi = eventsOfABlock ();
    ASSERT_EQ (midi.size (), 4u);
    using Bytes = std::array<uint8_t, 3>;
    EXPECT_EQ (midi[0].bytes, (Bytes {0xB0, 10, 64}));
    EXPECT_EQ (midi[1].bytes, (Bytes {0xB3, 64, 0}));
    EXPECT_EQ (midi[2].bytes, (Bytes {0xBF, 5, 0}));
}

struct DamagedSection
{
    const char* name;
    std::vector<uint8_t> section;
};

std::vector<DamagedSection> damagedSections ()
{
    const std::vector<uint8_t> good = Pelmora::Test::controllerSection (movedControllers ());
    auto changed = [&good] (size_t at, uint8_t value) {
        std::vector<uint8_t> section = good;
        section[at] = value;
        return section;
    };
    // A value above 127 with a checksum that fits it.
    ControllerBytes tooLarge = movedControllers ();
    tooLarge[3] = 200;
    return {
        {"anotherTag", changed (0, 'X')},
        {"anotherVersion", changed (4, 2)},
        {"anotherCount", changed (5, 79)},
        {"aValueChanged", changed (6, 1)},
        {"aChecksumByteChanged", changed (87, uint8_t (good[87] ^ 1))},
        {"aValueAbove127", Pelmora::Test::controllerSection (tooLarge)},
        {"cutShort", std::vector<uint8_t> (good.begin (), good.end () - 1)},
        {"onlyTheTag", std::vector<uint8_t> (good.begin (), good.begin () + 4)},
    };
}

class DamagedControllerSection : public ControllerValues, public ::testing::WithParamInterface<DamagedSection>
{
};

// The unit's part loads; the section counts as absent, never half of it.
TEST_P (DamagedControllerSection, LoadsTheUnitsPartAndBringsTheControllersToRest)
{
    host.activate ();
    ProcessBlock block;
    block.addPoint (kPanCh1, 0, 0.25);
    host.process (block);

    ASSERT_EQ (restore (Pelmora::Test::stateOf (binaryBlob (savedState ()), GetParam ().section)), kResultOk);

    EXPECT_EQ (host.unit ()->fullState (), savedState ());
    EXPECT_EQ (controllerValue (kPanCh1), 64 / 127.0);
    EXPECT_EQ (controllerValue (kSustainCh4), 0.0);
    EXPECT_EQ (controllerValue (kPortamentoTimeCh16), 0.0);
    EXPECT_EQ (Pelmora::Test::splitState (savedStream (*host.instance.component ())).after,
               Pelmora::Test::controllerSection (restingControllerBytes ()));
}

INSTANTIATE_TEST_SUITE_P (Sections, DamagedControllerSection, ::testing::ValuesIn (damagedSections ()),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

// A blob that does not parse, holds no dictionary or that the unit refuses:
// kResultFalse, and neither the unit nor the controller changes.
TEST (UnusableState, IsAnsweredWithResultFalseAndChangesNothing)
{
    PropertyList array = PropertyList::array ();
    array.append (savedState ());
    const std::vector<uint8_t> section = Pelmora::Test::controllerSection (movedControllers ());
    struct Case
    {
        const char* name;
        std::vector<uint8_t> blob;
        bool unitRefuses;
    };
    const Case cases[] = {
        {"noise", randomBytes (64, 21), false},
        {"an array", binaryBlob (array), false},
        {"a dictionary the unit refuses", binaryBlob (savedState ()), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeUnits::FakeUnitConfig config = holding (defaultState ());
        config.refuseFullState = c.unitRefuses;
        Pelmora::Test::HostedProcessor host (config, Pelmora::Test::mpeClass ());
        const std::vector<uint8_t> before = savedStream (*host.instance.component ());
        const std::vector<uint8_t> bytes = Pelmora::Test::stateOf (c.blob, section);

        TestStream forComponent (bytes);
        EXPECT_EQ (host.instance.component ()->setState (&forComponent), kResultFalse);
        TestStream forController (bytes);
        EXPECT_EQ (host.controller->setComponentState (&forController), kResultFalse);

        EXPECT_EQ (host.unit ()->fullState (), defaultState ());
        EXPECT_EQ (host.controller->getParamNormalized (kPanCh1), 64 / 127.0);
        EXPECT_EQ (savedStream (*host.instance.component ()), before);
    }
}

} // namespace
} // namespace Pelmora::StateTests
