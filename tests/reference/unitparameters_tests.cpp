// The reference unit's parameter values: what the tree gives back, and the
// preset changes its own thread reports to observers.
#include "unittestsupport.h"

#include "engine/parametertable.h"
#include "engine/presets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace Pelmora::reference {
namespace {

using namespace platform;
using namespace test;

// Gives the value the tree should hold once the preset is applied: the preset's own entry, passed
// through the limits of its parameter, so that an entry outside the range still compares equal.
// The address must be a known parameter, since the lookup result is dereferenced unchecked. An
// address the preset leaves alone fails the test and gives 0.
float presetValueOf (int presetIndex, AUParameterAddress address)
{
    for (const ParameterValue& entry : presetValues (presetIndex))
        if (entry.address == address)
            return constrainParameterValue (*findParameter (address), entry.value);
    ADD_FAILURE () << "preset " << presetIndex << " sets nothing at " << address;
    return 0.f;
}

std::string presetNameOf (AUAudioUnit& unit)
{
    return unit.fullState ()["presetName"].asString ();
}

TEST (ReferenceUnitParameters, TheTreeGivesBackWhatWasSetWithinRange)
{
    struct Case
    {
        AUParameterAddress address;
        float set;
        float expected;
    };
    // Values within range come back exactly and those outside land on the nearest limit: 1e9 gives
    // 20000 for the cutoff. Infinity is clamped like any other large number, unlike NaN.
    const Case cases[] {
        {kCutoff, 1234.5f, 1234.5f},
        {kCutoff, 1e9f, 20000.f},
        {kVolume, -1000.f, -60.f},
        {kResonance, std::numeric_limits<float>::infinity (), 100.f},
        {channelControlAddress (15, kPitchBendSlot), 12000.f, 12000.f},
        {channelControlAddress (2, kTimbreSlot), -3.f, 0.f},
    };
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message () << c.address << " = " << c.set);
        AUParameter& parameter = parameterAt (*unit, c.address);
        parameter.setValue (c.set, nullptr);
        EXPECT_EQ (parameter.value (), c.expected);
        // NaN follows a value that was accepted, so the check shows that the earlier value stays,
        // not that some default replaces it.
        parameter.setValue (std::numeric_limits<float>::quiet_NaN (), nullptr);
        EXPECT_EQ (parameter.value (), c.expected) << "NaN is not a value";
    }
}

TEST (ReferenceUnitParameters, ScheduledValuesShowInTheTreeOnceRendered)
{
    RenderingUnit rendering;
    AUParameter& bend = parameterAt (rendering.unit (), channelControlAddress (4, kPitchBendSlot));
    // Scheduling only queues the event; the tree keeps the centre value until a render covers
    // frame 100.
    rendering.scheduleParameter (100, bend.address (), 3000.f);
    EXPECT_EQ (bend.value (), kPitchBendCentre) << "not before its block";
    rendering.render (kUnitBlockSize);
    EXPECT_EQ (bend.value (), 3000.f);
}

// How a preset is chosen: through the tree (any thread), or by an event the
// render thread applies.
struct PresetChoice
{
    const char* name;
    // Must leave the preset applied or on its way when it returns, because the test then only
    // waits for reports and renders nothing more itself.
    void (*choose) (RenderingUnit&, int presetIndex);
};

const PresetChoice kPresetChoices[] {
    {"through the tree",
     [] (RenderingUnit& r, int preset) { parameterAt (r.unit (), kPreset).setValue (float (preset), nullptr); }},
    {"scheduled",
     [] (RenderingUnit& r, int preset) {
         // An event takes effect only in a render, so this choice has to render a block after
         // scheduling at frame 5.
         r.scheduleParameter (5, kPreset, float (preset));
         r.render (kUnitBlockSize);
     }},
};

TEST (ReferenceUnitParameters, APresetChangeIsReportedFromTheUnitsOwnThread)
{
    for (const PresetChoice& choice : kPresetChoices)
        for (int preset : {2, 4})
        {
            SCOPED_TRACE (testing::Message () << choice.name << ", preset " << preset);
            RenderingUnit rendering;
            // Registered before the preset is chosen, so that no report can come too early to be
            // recorded.
            ObserverRecording observer (rendering.unit ());
            choice.choose (rendering, preset);

            // Looks at the last report for each address, so earlier reports of other values do no
            // harm. One target that is missing, or still differs, keeps the wait going.
            auto everyTargetReported = [preset] (const std::vector<ReportedChange>& changes) {
                for (const ParameterValue& entry : presetValues (preset))
                {
                    const ReportedChange* change = lastChangeOf (changes, entry.address);
                    if (!change || change->value != presetValueOf (preset, entry.address))
                        return false;
                }
                return true;
            };
            ASSERT_TRUE (observer.waitFor (everyTargetReported));
            // A copy to search in: the pointers from lastChangeOf are used while this vector is
            // alive.
            const std::vector<ReportedChange> changes = observer.changes ();
            for (const ParameterValue& entry : presetValues (preset))
            {
                const ReportedChange* change = lastChangeOf (changes, entry.address);
                EXPECT_NE (change->thread, std::this_thread::get_id ()) << entry.address;
                EXPECT_EQ (parameterAt (rendering.unit (), entry.address).value (), change->value);
            }
            EXPECT_EQ (parameterAt (rendering.unit (), kPreset).value (), float (preset));
            EXPECT_EQ (presetNameOf (rendering.unit ()), kPresetNames[static_cast<size_t> (preset)]);
        }
}

TEST (ReferenceUnitParameters, APresetChosenThroughTheTreeSoundsOnceRendered)
{
    // One unit gets preset 3 as a single value, the other gets the entries one by one and then the
    // preset number, so both end with the same settings.
    RenderingUnit chosen, loaded;
    parameterAt (chosen.unit (), kPreset).setValue (3.f, nullptr);
    for (const ParameterValue& entry : presetValues (3))
        loaded.setValue (entry.address, entry.value);
    loaded.setValue (kPreset, 3.f);
    for (RenderingUnit* r : {&chosen, &loaded})
        r->noteOn (0, 48);
    // Nothing waits for the preset's reports here, so its values must reach the sound through
    // rendering alone.
    const StereoBuffer a = chosen.render (4 * kUnitBlockSize);
    const StereoBuffer b = loaded.render (4 * kUnitBlockSize);
    EXPECT_EQ (a.left, b.left);
    // Two silent buffers would also be equal, so the sound itself is checked too.
    EXPECT_GT (rms (a.left), 1e-3);
}

TEST (ReferenceUnitParameters, AValueSetAfterThePresetIsKept)
{
    RenderingUnit rendering;
    ObserverRecording observer (rendering.unit ());
    parameterAt (rendering.unit (), kPreset).setValue (2.f, nullptr);
    // Follows the preset at once, when the unit's thread may not have reported the preset's values
    // yet. A late report must neither put the preset's cutoff back nor announce it.
    parameterAt (rendering.unit (), kCutoff).setValue (321.f, nullptr);
    // Changes may also be reported on the thread that sets them, so only a volume report from
    // another thread shows that the unit's own thread has been at work.
    ASSERT_TRUE (observer.waitFor ([] (const std::vector<ReportedChange>& changes) {
        return lastChangeOf (changes, kVolume) &&
               lastChangeOf (changes, kVolume)->thread != std::this_thread::get_id ();
    }));
    EXPECT_EQ (parameterAt (rendering.unit (), kCutoff).value (), 321.f);
    const std::vector<ReportedChange> changes = observer.changes ();
    ASSERT_TRUE (lastChangeOf (changes, kCutoff));
    EXPECT_EQ (lastChangeOf (changes, kCutoff)->value, 321.f) << "the report tells observers the present value";
}

TEST (ReferenceUnitParameters, DestroyingTheUnitWhileItReportsIsSafe)
{
    for (int round = 0; round < 20; ++round)
    {
        StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
        ASSERT_TRUE (unit);
        ObserverRecording observer (*unit);
        parameterAt (*unit, kPreset).setValue (float (round % kPresetCount), nullptr);
        // Odd rounds wait until more than five changes have arrived, even rounds destroy the unit
        // straight away, so destruction meets the reporting thread at different stages. The result
        // of the wait is ignored: a timeout only changes the timing.
        if (round % 2)
            observer.waitFor ([] (const std::vector<ReportedChange>& changes) { return changes.size () > 5; });
        // The observer goes first, then the unit, with its thread perhaps
        // still reporting.
    }
}

TEST (ReferenceUnitParameters, AnObserverMayLetGoOfTheUnitFromInsideAReport)
{
    // Shared between the test and the observer; the observer's own shared pointer keeps it alive
    // for as long as the callback exists.
    struct Holder
    {
        std::mutex mutex;
        StrongRef<AUAudioUnit> unit;
        std::atomic<bool> released {false};
    };
    auto holder = std::make_shared<Holder> ();
    holder->unit = instantiateReferenceUnit ();
    ASSERT_TRUE (holder->unit);
    // Held apart from the unit, because the observer is removed through the tree after the unit
    // has been let go.
    StrongRef<AUParameterTree> tree = holder->unit->parameterTree ();
    const std::thread::id testThread = std::this_thread::get_id ();
    AUParameterObserverToken token =
        tree->tokenByAddingParameterObserver ([holder, testThread] (AUParameterAddress, AUValue) {
            // Setting the preset may report on the test thread as well. Letting go there would
            // destroy the unit in the middle of its own setValue call.
            if (std::this_thread::get_id () == testThread)
                return;
            // The reference is moved out under the lock but dropped after it, so the unit's
            // destructor never runs with the mutex held. Later reports find the holder empty and
            // drop nothing.
            StrongRef<AUAudioUnit> last;
            {
                std::lock_guard<std::mutex> lock (holder->mutex);
                last = std::move (holder->unit);
            }
            last.reset (); // the unit is destroyed here, on its own thread
            // Set only after the reset has returned, so the test cannot see true while the
            // destructor is still running.
            holder->released.store (true);
        });
    parameterAt (*holder->unit, kPreset).setValue (1.f, nullptr);

    // A destructor that blocks its own thread would never set the flag; the deadline ends this
    // loop and the check below then fails.
    const auto deadline = std::chrono::steady_clock::now () + std::chrono::duration<double> (kWaitSeconds);
    while (!holder->released.load () && std::chrono::steady_clock::now () < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (holder->released.load ());
    tree->removeParameterObserver (token);
}

} // namespace
} // namespace Pelmora::reference
