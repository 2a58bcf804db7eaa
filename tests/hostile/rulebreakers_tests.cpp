// Hosts that break the rules: blocks larger than the set-up size, missing or
// short output buses, missing lists, events outside their block, values
// and note fields out of every range, processing while inactive. None of
// it is VST3-legal; none of it may crash the plug-in or reach the host as
// anything but kResultOk and finite samples.
#include "support/processblock.h"
#include "hostileunits.h"
#include "support/hostreads.h"
#include "support/plugininstance.h"

#include "platform/appkit.h"
#include "platform/runloop.h"
#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace Pelmora::HostileTests {

// The host toolkit (tests/support).
using namespace Pelmora::Test;

namespace {

using namespace Steinberg;

// The size given to setupProcessing (). The oversized block and the offsets outside the block are
// derived from it.
constexpr int32 kSetUpFrames = 512;
constexpr double kSampleRate = 44100.0;
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN ();
constexpr double kInfinity = std::numeric_limits<double>::infinity ();

struct RuleBreak
{
    const char* name;
    // Goes to begin () and can itself be the broken rule: 1024 or -1 against a set-up size of 512.
    int32 frames;
    // Fills the block after begin (), given the parameter IDs on offer.
    std::function<void (ProcessBlock&, const std::vector<Vst::ParamID>&)> fill;
};

// Gives cases whose broken rule lies elsewhere an ordinary note to play, so the plug-in has a
// reason to render. The unused ID list is there to match the signature of fill.
void noteAtStart (ProcessBlock& block, const std::vector<Vst::ParamID>&)
{
    block.addNoteOn (0, 60, 1.f, 0);
}

// Built on the first call and then shared, so every pass goes through the same cases in the same
// order.
const std::vector<RuleBreak>& ruleBreaks ()
{
    static const std::vector<RuleBreak> breaks {
        {"MoreFramesThanSetUp", 2 * kSetUpFrames, noteAtStart},
        {"NegativeFrameCount", -1, noteAtStart},
        {"NoOutputBuses", kSetUpFrames,
         [] (ProcessBlock& block, const auto& ids) {
             noteAtStart (block, ids);
             // Only the pointer goes. The bus count stays as begin () left it and now promises
             // buses that cannot be reached.
             block.data.outputs = nullptr;
         }},
        {"OutputBusCountWithoutBuses", kSetUpFrames,
         [] (ProcessBlock& block, const auto&) { block.data.numOutputs = 0; }},
        {"NoChannelBuffers", kSetUpFrames,
         [] (ProcessBlock& block, const auto& ids) {
             noteAtStart (block, ids);
             // The bus and its channel count remain; what is missing is the array of channel
             // pointers.
             block.outputBus.channelBuffers32 = nullptr;
         }},
        {"RightChannelMissing", kSetUpFrames,
         [] (ProcessBlock& block, const auto& ids) {
             noteAtStart (block, ids);
             // The array and its first entry are left alone, so checking the array pointer or
             // channel 0 is not enough to notice this case.
             block.outputBus.channelBuffers32[1] = nullptr;
         }},
        {"MonoOutputBus", kSetUpFrames,
         [] (ProcessBlock& block, const auto& ids) {
             noteAtStart (block, ids);
             block.outputBus.numChannels = 1;
         }},
        {"SixtyFourBitSampleSize", kSetUpFrames,
         [] (ProcessBlock& block, const auto& ids) {
             noteAtStart (block, ids);
             // Only the label changes. In a VST3 bus the 32-bit and 64-bit buffer pointers share a
             // union, so code that trusts the label would write doubles into float buffers.
             block.data.symbolicSampleSize = Vst::kSample64;
         }},
        {"NoListsAtAll", kSetUpFrames,
         [] (ProcessBlock& block, const auto&) {
             block.data.inputEvents = nullptr;
             block.data.inputParameterChanges = nullptr;
             block.data.outputParameterChanges = nullptr;
         }},
        {"EventsOutsideTheBlock", kSetUpFrames,
         [] (ProcessBlock& block, const auto&) {
             // Legal offsets here are 0 to 511. -5 lies before the block, 512 is the first offset
             // past it, and the int32 limits catch offset arithmetic that would overflow.
             block.addNoteOn (0, 60, 1.f, -5);
             block.addNoteOn (1, 61, 1.f, kSetUpFrames);
             block.addNoteOff (2, 62, 1.f, std::numeric_limits<int32>::max ());
             block.addNoteOn (3, 63, 1.f, std::numeric_limits<int32>::min ());
         }},
        {"NoteFieldsOutOfRange", kSetUpFrames,
         [] (ProcessBlock& block, const auto&) {
             // The arguments are channel, pitch, velocity and offset. VST3 allows channels from 0,
             // pitches 0 to 127 and velocities 0 to 1. The last two notes keep a legal pitch of
             // 60, so they cannot be turned away for their pitch.
             block.addNoteOn (-1, 300, std::numeric_limits<float>::quiet_NaN (), 0);
             block.addNoteOn (99, -12, -1.f, 1);
             block.addNoteOn (std::numeric_limits<int16>::max (), 60, 2.f, 2);
             block.addNoteOff (std::numeric_limits<int16>::min (), 60, std::numeric_limits<float>::infinity (), 3);
         }},
        {"ParameterValuesOutOfRange", kSetUpFrames,
         [] (ProcessBlock& block, const std::vector<Vst::ParamID>& ids) {
             // Normalized values run from 0 to 1. Besides the non-finite values there are near
             // misses on both sides, and 1e300, which is finite as a double but beyond the range
             // of a float.
             const double values[] = {kNotANumber, kInfinity, -kInfinity, -0.5, 1.5, 1e300};
             for (Vst::ParamID id : ids)
                 for (int32 i = 0; i < int32 (std::size (values)); ++i)
                     block.addPoint (id, i, values[i]);
         }},
        {"PointOffsetsOutsideTheBlock", kSetUpFrames,
         [] (ProcessBlock& block, const std::vector<Vst::ParamID>& ids) {
             for (Vst::ParamID id : ids)
             {
                 // The offsets are added in rising order, -100, 5120 and the int32 maximum, so
                 // only their range is wrong. The values themselves are legal.
                 block.addPoint (id, -100, 0.5);
                 block.addPoint (id, 10 * kSetUpFrames, 0.25);
                 block.addPoint (id, std::numeric_limits<int32>::max (), 0.75);
             }
         }},
    };
    return breaks;
}

using ClassAndUnit = std::tuple<Pelmora::Test::PluginClass, UnitKind>;

class RuleBreakingHost : public testing::TestWithParam<ClassAndUnit>
{
protected:
    // Declared before host, so the unit is registered before the plug-in instance is constructed
    // and stays registered until the instance has been destroyed.
    std::unique_ptr<FakeUnits::FakeUnitRegistration> registration {registerUnit (std::get<1> (GetParam ()))};
    PluginInstance host {std::get<0> (GetParam ())};

    // Sends every case through one block object, so each begin () has to lay out again the
    // pointers and counts that the previous fill changed. The traces name the case and, from the
    // caller, the state of the instance.
    void processEveryBreak (const std::vector<Vst::ParamID>& ids)
    {
        ProcessBlock block {kHostileCapacity};
        for (const RuleBreak& rule : ruleBreaks ())
        {
            SCOPED_TRACE (rule.name);
            block.begin (rule.frames);
            rule.fill (block, ids);
            EXPECT_EQ (block.process (*host.processor ()), kResultOk);
            // The host's own buffers, whatever the call pointed at.
            EXPECT_TRUE (block.outputFinite ());
        }
    }
};

// Repeats all cases in three states: set up, active and deactivated. Processing without activation
// is a broken rule too, and it must get the same answers.
TEST_P (RuleBreakingHost, EveryCallAnswersOkAndLeavesFiniteSamples)
{
    ASSERT_TRUE (host.complete ());
    ASSERT_EQ (host.initialize (), kResultOk);
    std::vector<Vst::ParamID> ids = parameterIds (*host.controller ());
    // Also keeps the list from being empty when the unit is missing, so the parameter cases still
    // send points.
    ids.push_back (0x20000000); // no scheme's
    Vst::ProcessSetup setup = processSetup (kSetUpFrames, kSampleRate);
    ASSERT_EQ (host.processor ()->setupProcessing (setup), kResultOk);

    {
        SCOPED_TRACE ("set up but never activated");
        processEveryBreak (ids);
    }
    ASSERT_EQ (host.component ()->setActive (true), kResultOk);
    {
        SCOPED_TRACE ("active");
        processEveryBreak (ids);
    }
    ASSERT_EQ (host.component ()->setActive (false), kResultOk);
    {
        SCOPED_TRACE ("deactivated");
        processEveryBreak (ids);
    }
    // After all that the instance still plays.
    ASSERT_EQ (host.component ()->setActive (true), kResultOk);
    // A fresh block with a legal size and no events. It checks the answer and that the samples are
    // finite, not that there is sound.
    ProcessBlock block {kHostileCapacity};
    block.begin (kSetUpFrames);
    EXPECT_EQ (block.process (*host.processor ()), kResultOk);
    EXPECT_TRUE (block.outputFinite ());
}

// Editor calls out of order: resized and removed before it is attached,
// attached twice, and kept (resized, removed, released) after the host has
// already terminated and released the instance it came from.
TEST_P (RuleBreakingHost, EditorCallsOutOfOrderAndAnEditorThatOutlivesItsInstance)
{
    ASSERT_TRUE (host.complete ());
    ASSERT_EQ (host.initialize (), kResultOk);
    auto window = platform::NSWindow::initWithFrame (platform::CGRectMake (0, 0, 1024, 768));
    auto parent = platform::NSView::initWithFrame (platform::CGRectMake (0, 0, 800, 700));
    window->contentView ()->addSubview (parent.get ());
    // Without a unit there is no view to embed. Later checks compare against this count, so the
    // same steps serve all unit kinds.
    const size_t embedded = std::get<1> (GetParam ()) == UnitKind::Missing ? 0u : 1u;

    // createView () hands over a reference, and owned () takes it without adding another, so
    // clearing the pointer at the end releases it.
    IPtr<IPlugView> editor = owned (host.controller ()->createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (editor);
    ViewRect size {0, 0, 640, 480};
    EXPECT_EQ (editor->onSize (&size), kResultOk);
    EXPECT_EQ (editor->removed (), kResultOk);
    EXPECT_EQ (editor->attached (parent.get (), kPlatformTypeNSView), kResultOk);
    EXPECT_EQ (editor->attached (parent.get (), kPlatformTypeNSView), kResultOk);
    // Both attach calls must answer kResultOk, yet the count has to stay at one, not grow to two.
    EXPECT_EQ (parent->subviews ().size (), embedded) << "a second attach shows a second view";

    // The instance goes first; the editor is still attached.
    host.terminate ();
    host.release ();
    EXPECT_EQ (editor->onSize (&size), kResultOk);
    // A date zero seconds away lets work that is already queued run without waiting for more, so
    // anything left by the teardown happens before the editor is removed.
    platform::NSRunLoop::currentRunLoop ()->runUntilDate (platform::NSDate::dateWithTimeIntervalSinceNow (0.0).get ());
    EXPECT_EQ (editor->removed (), kResultOk);
    EXPECT_TRUE (parent->subviews ().empty ());
    // The editor keeps its instance's unit alive: attaching it again still
    // reaches the unit.
    EXPECT_EQ (editor->attached (parent.get (), kPlatformTypeNSView), kResultOk);
    EXPECT_EQ (parent->subviews ().size (), embedded);
    EXPECT_EQ (editor->removed (), kResultOk);
    EXPECT_TRUE (parent->subviews ().empty ());
    editor = nullptr;
}

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique,
// hence class and unit kind joined by an underscore.
std::string classAndUnitName (const testing::TestParamInfo<ClassAndUnit>& info)
{
    return Pelmora::Test::pluginClassTestName (std::get<0> (info.param)) + "_" +
           unitKindName (std::get<1> (info.param));
}

// Combine pairs every plug-in class with each of the three unit kinds, so both tests run three
// times per class.
INSTANTIATE_TEST_SUITE_P (ClassesAndUnits, RuleBreakingHost,
                          testing::Combine (testing::ValuesIn (pluginClasses ()),
                                            testing::Values (UnitKind::Fake, UnitKind::Reference, UnitKind::Missing)),
                          classAndUnitName);

} // namespace
} // namespace Pelmora::HostileTests
