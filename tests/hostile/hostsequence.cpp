/*
 * Walks one plug-in instance through weighted random host calls while keeping a model of what the
 * unit should have been told, and compares the two after each block. run draws an action whose
 * phases include the current one, performs it, and stops at the first failure. Calls made between
 * blocks leave their debts in shared fields: saveAndRestore fills restoredControllers, and a block
 * without frames fills carried and controllersOnTheirWay. processOneBlock collects those debts
 * with its own points and notes into one expected list, processes the block, and matches the list
 * against the fake's recording. The event checks need the fake unit; the other kinds get the
 * answer and output checks.
 */
#include "hostsequence.h"
#include "support/statelayout.h"

#include "platform/runloop.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace Pelmora::HostileTests {

// The host toolkit (tests/support).
using namespace Pelmora::Test;

using namespace Steinberg;

namespace {

// The upper 16 bits tell a controller parameter from a unit parameter. Below them, bits 8 to 11
// hold the channel and the low byte the controller number, so 0x10000340 is controller 64 on
// channel 3.
constexpr Vst::ParamID kControllerParameterMask = 0xFFFF0000;
constexpr Vst::ParamID kControllerParameterBase = 0x10000000;
// Lies outside the controller range and is never expected as an event, so a point for it must
// leave no trace in the recording.
constexpr Vst::ParamID kUnknownParameterId = 0x20000000;
constexpr size_t kControllerParameterCount = size_t {16} * 12;
constexpr int32 kMaxNotesPerBlock = 6;
constexpr int32 kMaxQueuesPerBlock = 3;
constexpr int32 kMaxPointsPerQueue = 3;
constexpr int kMaxBlocksPerAction = 8;
constexpr float kFakeLevel = 0.25f; // the fake's default output level

// Sizes next to 16 and sizes that are no power of two are mixed in, so that block edges also fall
// at uneven sample positions.
const std::vector<int32> kBlockSizes {1, 2, 15, 16, 17, 32, 64, 100, 128, 256, 441, 512, 1000, 1024, 2048, 4096};
const std::vector<double> kSampleRates {8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
const std::vector<int32> kProcessModes {Vst::kRealtime, Vst::kPrefetch, Vst::kOffline};
// The third rectangle does not start at the origin: it is 1280 by 960, which tells a width from a
// right edge.
const ViewRect kEditorSizes[] = {{0, 0, 800, 700}, {0, 0, 400, 300}, {10, 20, 1290, 980}, {0, 0, 1920, 1080}};

// Packs three MIDI bytes into one comparable number: note on 0x90, pitch 60, velocity 100 gives
// 0x903C64.
uint64_t midiKey (uint8_t status, uint8_t data1, uint8_t data2)
{
    return (uint64_t (status) << 16) | (uint64_t (data1) << 8) | data2;
}

// Truncates, unlike controllerValueByte: 0.5 gives 63 here and 64 there. The expected keys must
// match to the bit, so the two must not be merged.
uint8_t velocityByte (float velocity)
{
    return uint8_t (int32 (velocity * 127.f));
}

// A controller index is the channel times 12 plus a position in the number table. Index 14 is
// channel 1, position 2, which is controller 64.
constexpr size_t kControllersPerChannel = 12;

// The controller number of the controller parameter at this index.
uint8_t controllerNumberAt (size_t index)
{
    static constexpr uint8_t kNumbers[] = {5, 10, 64, 65, 84, 11, 101, 100, 99, 98, 6, 38};
    return kNumbers[index % sizeof (kNumbers)];
}

// A value of 0.5 gives 63.5 + 0.5 = 64, and 1.0 gives 127. The clamp keeps the result within the
// seven bits of a MIDI data byte.
uint8_t controllerValueByte (double value)
{
    // What the plug-in does: 127 times the clamped value, plus 0.5,
    // truncated (never below 0, so truncating rounds half up).
    return uint8_t (std::floor (std::clamp (value, 0.0, 1.0) * 127.0 + 0.5));
}

// Turns the main run loop once, so that work the editor posted runs.
void settleMainThread ()
{
    platform::NSRunLoop::currentRunLoop ()->runUntilDate (platform::NSDate::dateWithTimeIntervalSinceNow (0.0).get ());
}

size_t subviewCount (const platform::NSView& view)
{
    return view.subviews ().size ();
}

} // namespace

// Orders by time, then type, then key, so that two lists holding the same events sort into the
// same sequence whatever order they were gathered in.
bool ExpectedEvent::operator<(const ExpectedEvent& other) const
{
    return std::tie (sampleTime, type, key) < std::tie (other.sampleTime, other.type, other.key);
}

bool ExpectedEvent::operator== (const ExpectedEvent& other) const
{
    return sampleTime == other.sampleTime && type == other.type && key == other.key;
}

void PrintTo (const ExpectedEvent& event, std::ostream* out)
{
    *out << (event.type == platform::AURenderEventMIDI ? "midi " : "parameter ") << std::hex << event.key << std::dec
         << " at " << event.sampleTime;
}

// The phases are a bit mask and the weights are relative to the other actions allowed in the same
// phase. While active they add up to 32, so process with 14 comes up in about 44 percent of the
// steps. Every phase needs at least one entry, or run has nothing to draw from.
const std::vector<HostSequence::Action>& HostSequence::actions ()
{
    constexpr unsigned kUp = kInitialized | kActive;
    static const std::vector<Action> table {
        {"initialize", kUninitialized, 10, &HostSequence::initialize},
        {"terminate", kInitialized, 2, &HostSequence::terminate},
        {"setBusArrangements", kInitialized, 2, &HostSequence::arrangeBuses},
        {"scan buses", kUp, 1, &HostSequence::scanBuses},
        {"setupProcessing", kInitialized, 4, &HostSequence::setupProcessing},
        {"setActive true", kInitialized, 6, &HostSequence::activate},
        {"setActive false", kActive, 3, &HostSequence::deactivate},
        {"process", kActive, 14, &HostSequence::processBlocks},
        {"getState and setState", kUp, 3, &HostSequence::saveAndRestore},
        {"setState with damaged streams", kUp, 1, &HostSequence::restoreDamagedState},
        {"open editor", kUp, 2, &HostSequence::openEditor},
        {"resize editor", kUp, 2, &HostSequence::resizeEditor},
        {"close editor", kUp, 2, &HostSequence::closeEditor},
        {"setParamNormalized", kUp, 2, &HostSequence::setControllerValues},
        {"setProcessing", kActive, 1, &HostSequence::askProcessing},
        {"read MIDI mapping", kUp, 1, &HostSequence::readMapping},
    };
    return table;
}

// The number seeds the generator, so the same number, kind and step count replay the same draws
// with the same standard library. Adding or reordering a draw changes what existing numbers do.
HostSequence::HostSequence (uint32_t number, const Pelmora::Test::PluginClass& plugin, UnitKind unitKind)
: sequenceNumber (number), pluginClass (plugin), kind (unitKind), random (number)
{
    // -1 is no controller byte, so "never told" stays distinct from "told 0".
    unitControllers.fill (-1);
}

HostSequence::~HostSequence ()
{
    // Hosts close the editor before they let the instance go.
    closeEditor ();
    // The instance goes before the registration, since its unit comes from what was registered.
    host.reset ();
    registration.reset ();
}

// The registration comes before the instance. An early return after a failure skips the shutdown
// at the end and leaves the cleanup to the destructor.
void HostSequence::run (int steps)
{
    registration = registerUnit (kind);
    host = std::make_unique<PluginInstance> (pluginClass);
    ASSERT_TRUE (host->complete ());
    window = platform::NSWindow::initWithFrame (platform::CGRectMake (0, 0, 1024, 768));

    for (int step = 0; step < steps; ++step)
    {
        std::vector<const Action*> allowed;
        int totalWeight = 0;
        for (const Action& action : actions ())
        {
            if (action.phases & phase)
            {
                allowed.push_back (&action);
                totalWeight += action.weight;
            }
        }
        // Walks the weights until the draw falls inside one. When initialized, a draw of 5 passes
        // terminate (2), setBusArrangements (2) and scan buses (1), is then 0, and lands on
        // setupProcessing.
        int draw = std::uniform_int_distribution<int> (0, totalWeight - 1) (random);
        const Action* chosen = allowed.front ();
        for (const Action* action : allowed)
        {
            if (draw < action->weight)
            {
                chosen = action;
                break;
            }
            draw -= action->weight;
        }
        SCOPED_TRACE (testing::Message () << "step " << step << ": " << chosen->name);
        (this->*chosen->perform) ();
        // The checks inside an action return from that action at most, so the loop must look for
        // failures itself. Going on would compare against a model that no longer matches the
        // instance.
        if (testing::Test::HasFailure ())
            return;
        // Between terminate and the next initialize the controller is not asked for its list.
        if (phase != kUninitialized)
            checkParameterList ();
        if (testing::Test::HasFailure ())
            return;
    }

    // A host's way out: editor closed, deactivated, terminated, released.
    SCOPED_TRACE ("shutting down");
    closeEditor ();
    // deactivate sets the phase back to initialized, so an active instance passes through both
    // branches.
    if (phase == kActive)
        deactivate ();
    if (phase == kInitialized)
        terminate ();
}

// Null for the other kinds and before run has registered the unit. Callers use that to skip the
// checks that need a recording.
FakeUnits::FakeUnit* HostSequence::fake () const
{
    return kind == UnitKind::Fake && registration ? registration->probe ().lastUnit () : nullptr;
}

bool HostSequence::chance (double probability)
{
    return std::bernoulli_distribution (probability) (random);
}

// The list must not be empty, as size () - 1 would wrap around. The result refers into the list,
// so the list has to outlive it.
template <class T>
const T& HostSequence::pick (const std::vector<T>& items)
{
    return items[std::uniform_int_distribution<size_t> (0, items.size () - 1) (random)];
}

int32 HostSequence::anyOffset (int32 frames)
{
    // Covers blocks of 0 and 1 frames, where 0 is the one offset there is and the range 0 to
    // frames - 1 could be empty.
    if (frames <= 1)
        return 0;
    // Block edges and multiples of 16 come up often; other offsets too.
    switch (std::uniform_int_distribution<int> (0, 3) (random))
    {
        case 0: return chance (0.5) ? 0 : frames - 1;
        // With 100 frames a draw of 57 becomes 48. Blocks of up to 16 frames always give 0 here.
        case 1: return (std::uniform_int_distribution<int32> (0, frames - 1) (random) / 16) * 16;
        default: return std::uniform_int_distribution<int32> (0, frames - 1) (random);
    }
}

//--- lifecycle -----------------------------------------------------------

void HostSequence::initialize ()
{
    ASSERT_EQ (host->initialize (), kResultOk);
    phase = kInitialized;
    setUp = false;
    // The qualified name is needed: inside the class, plain scanBuses finds the member action and
    // not the toolkit function.
    EXPECT_TRUE (Pelmora::Test::scanBuses (*host->component ()).matchesPelmoraBuses ());

    const std::vector<Vst::ParamID> ids = parameterIds (*host->controller ());
    if (everInitialized)
    {
        // A new initialize after terminate offers the same list again.
        EXPECT_EQ (ids, offeredIds) << "the list offered after terminate and initialize";
        return;
    }
    everInitialized = true;
    offeredIds = ids;
    if (!loaded ())
        EXPECT_TRUE (offeredIds.empty ()) << "an instance without a unit has no parameters";
    else
        EXPECT_GE (offeredIds.size (), kControllerParameterCount);
    if (auto* unit = fake ())
    {
        // The list holds the fake's own parameters plus 16 channels times 12 controllers, 192 in
        // all, and nothing else.
        EXPECT_EQ (offeredIds.size (), unit->config ().parameters.size () + kControllerParameterCount);
    }

    // IDs from the mapping may already be in the list. Such duplicates are merely drawn more
    // often, since processOneBlock skips an ID it has used in the block.
    pointIds = offeredIds;
    for (const ControllerAssignment& assignment : controllerAssignments (*host->mapping ()))
        pointIds.push_back (assignment.id);
    pointIds.push_back (kUnknownParameterId);
}

void HostSequence::terminate ()
{
    // The view belongs to the controller, so it has to be gone before the instance is terminated.
    closeEditor ();
    EXPECT_EQ (host->terminate (), kResultOk);
    phase = kUninitialized;
    setUp = false;
    allocated = false;
}

// Run after each action that leaves the instance initialized, so a list that changed is reported
// at the step that changed it.
void HostSequence::checkParameterList ()
{
    EXPECT_EQ (host->controller ()->getParameterCount (), int32 (offeredIds.size ()));
    EXPECT_EQ (parameterIds (*host->controller ()), offeredIds) << "the parameter list changed";
}

//--- buses and setup -----------------------------------------------------

void HostSequence::arrangeBuses ()
{
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono;
    Vst::SpeakerArrangement twoOutputs[] = {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo};
    struct Arrangement
    {
        Vst::SpeakerArrangement* inputs;
        int32 inputCount;
        Vst::SpeakerArrangement* outputs;
        int32 outputCount;
        tresult answer;
    };
    // One stereo output without inputs is the sole layout accepted. The others must be refused
    // without effect, which the query below confirms by still finding stereo.
    const std::vector<Arrangement> arrangements {
        {nullptr, 0, &stereo, 1, kResultTrue},     {nullptr, 0, &mono, 1, kResultFalse},
        {nullptr, 0, twoOutputs, 2, kResultFalse}, {&stereo, 1, &stereo, 1, kResultFalse},
        {nullptr, 0, nullptr, 0, kResultFalse},
    };
    const Arrangement& arrangement = pick (arrangements);
    EXPECT_EQ (host->processor ()->setBusArrangements (arrangement.inputs, arrangement.inputCount,
                                                       arrangement.outputs, arrangement.outputCount),
               arrangement.answer);
    Vst::SpeakerArrangement current = 0;
    EXPECT_EQ (host->processor ()->getBusArrangement (Vst::kOutput, 0, current), kResultTrue);
    EXPECT_EQ (current, Vst::SpeakerArr::kStereo);
}

void HostSequence::scanBuses ()
{
    EXPECT_TRUE (Pelmora::Test::scanBuses (*host->component ()).matchesPelmoraBuses ());
    EXPECT_EQ (host->processor ()->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (host->processor ()->canProcessSampleSize (Vst::kSample64), kResultFalse);
    EXPECT_EQ (host->processor ()->getLatencySamples (), 0u);
}

void HostSequence::setupProcessing ()
{
    // Some hosts offer 64-bit samples first and fall back when refused.
    if (chance (0.2))
    {
        // The refused setup stays in a local variable. The member setup must hold the accepted
        // one, because activate and processOneBlock take the block limit from it.
        Vst::ProcessSetup refused =
            processSetup (pick (kBlockSizes), pick (kSampleRates), Vst::kRealtime, Vst::kSample64);
        EXPECT_EQ (host->processor ()->setupProcessing (refused), kResultFalse);
    }
    const int32 maxBlock = chance (0.5) ? pick (kBlockSizes)
                                        : std::uniform_int_distribution<int32> (1, kMaxBlockFrames) (random);
    setup = processSetup (maxBlock, pick (kSampleRates), pick (kProcessModes));
    EXPECT_EQ (host->processor ()->setupProcessing (setup), kResultOk);
    setUp = true;
}

void HostSequence::activate ()
{
    // An activation needs a setup in this life of the instance. After a plain deactivate the
    // earlier one still counts and is used again.
    if (!setUp)
        setupProcessing ();
    if (auto* unit = fake ())
        unit->clearRecording ();
    // Read after the recording is cleared, so the difference below covers this activation alone:
    // exactly one allocation, sized for the agreed maximum block.
    const int allocationsBefore = fake () ? fake ()->allocationCount () : 0;
    EXPECT_EQ (host->component ()->setActive (true), kResultOk);
    if (auto* unit = fake ())
    {
        EXPECT_EQ (unit->allocationCount (), allocationsBefore + 1);
        EXPECT_EQ (unit->maximumFramesAtLastAllocation (), platform::AUAudioFrameCount (setup.maxSamplesPerBlock));
    }
    phase = kActive;
    allocated = true;
    // Sample time starts again at 0 and events left over from an earlier activation are forgotten.
    // restoredControllers is kept on purpose: a state restored while inactive is owed to the first
    // block.
    renderPosition = 0.0;
    carried.clear ();
    controllersOnTheirWay.clear ();
    restoredExpectations.clear ();
}

void HostSequence::deactivate ()
{
    EXPECT_EQ (host->component ()->setActive (false), kResultOk);
    phase = kInitialized;
    allocated = false;
    // Control changes that waited for a render are dropped with the render
    // resources: the unit was never told.
    controllersOnTheirWay.clear ();
    restoredExpectations.clear ();
}

// Either argument gets the same answer, and the phase does not change.
void HostSequence::askProcessing ()
{
    EXPECT_EQ (host->processor ()->setProcessing (chance (0.5)), kNotImplemented);
}

//--- processing ----------------------------------------------------------

void HostSequence::processBlocks ()
{
    const int blocks = std::uniform_int_distribution<int> (1, kMaxBlocksPerAction) (random);
    for (int i = 0; i < blocks && !testing::Test::HasFailure (); ++i)
        processOneBlock ();
}

// The order matters: carried events first, then restored controllers, then points, then notes.
// Each stage may remove or settle entries that an earlier one added.
void HostSequence::processOneBlock ()
{
    const int32 maxBlock = setup.maxSamplesPerBlock;
    // About 8 percent of the blocks have no frames, 46 percent a random length, and the rest the
    // full maximum.
    int32 frames = maxBlock;
    if (chance (0.08))
        frames = 0; // a flush: events and points, no audio
    else if (chance (0.5))
        frames = std::uniform_int_distribution<int32> (1, maxBlock) (random);
    block.begin (frames, setup.processMode);
    SCOPED_TRACE (testing::Message () << "block of " << frames << " frames at " << renderPosition);

    const bool checkEvents = fake () != nullptr;
    const auto at = [this] (int32 offset) { return int64_t (renderPosition) + offset; };
    // Carried events already bear the right time, because a block without frames does not advance
    // renderPosition.
    std::vector<ExpectedEvent> expected = carried;
    if (allocated)
        expectRestoredControllers (expected, at (0));

    // Parameter points first: unit parameters, controller parameters, the
    // IDs the mapping names, and one no scheme knows.
    const int32 queues = pointIds.empty () ? 0
                                           : std::uniform_int_distribution<int32> (0, kMaxQueuesPerBlock) (random);
    std::vector<Vst::ParamID> used;
    for (int32 q = 0; q < queues; ++q)
    {
        // One queue per ID, one point per offset: the host's queue replaces
        // the value of a point added again at the same offset.
        const Vst::ParamID id = pick (pointIds);
        if (std::find (used.begin (), used.end (), id) != used.end ())
            continue;
        used.push_back (id);
        const int32 points = std::uniform_int_distribution<int32> (1, kMaxPointsPerQueue) (random);
        std::vector<int32> offsets;
        offsets.reserve (size_t (points));
        for (int32 p = 0; p < points; ++p)
            offsets.push_back (anyOffset (frames));
        // Sorted so that controllerSent sees the latest value last and the model ends up with what
        // the unit ends up with. In a block without frames all offsets are 0 and one point
        // remains.
        std::sort (offsets.begin (), offsets.end ());
        offsets.erase (std::unique (offsets.begin (), offsets.end ()), offsets.end ());
        // Both tests fail for the unknown ID, whose points are sent without an expected event.
        const bool unitParameter = std::find (offeredIds.begin (), offeredIds.end (), id) != offeredIds.end () &&
                                   (id & kControllerParameterMask) != kControllerParameterBase;
        const bool controllerParameter = (id & kControllerParameterMask) == kControllerParameterBase;
        for (int32 offset : offsets)
        {
            const double value = std::uniform_real_distribution<double> (0.0, 1.0) (random);
            block.addPoint (id, offset, value);
            if (unitParameter)
                expected.push_back ({at (offset), platform::AURenderEventParameter, id});
            else if (controllerParameter)
            {
                const size_t index = controllerByteIndex (id);
                // A call without frames keeps one value per controller for
                // the next render: the host's replaces a restored one.
                const auto restored = restoredExpectations.find (index);
                if (frames == 0 && restored != restoredExpectations.end ())
                {
                    // The restored event was added at the start of this block or carried from an
                    // earlier one. It leaves the expected list because the unit will see the
                    // host's value in its place.
                    const auto found = std::find (expected.begin (), expected.end (), restored->second);
                    if (found != expected.end ())
                        expected.erase (found);
                    restoredExpectations.erase (restored);
                }
                // The ID 0x10000340 with value 0.5 gives the bytes 0xB3, 0x40, 0x40, so the key
                // 0xB34040.
                expected.push_back ({at (offset), platform::AURenderEventMIDI,
                                     midiKey (uint8_t (0xB0 | ((id >> 8) & 0x0F)), uint8_t (id & 0xFF),
                                              controllerValueByte (value))});
                controllerSent (index, controllerValueByte (value), frames > 0);
            }
        }
    }

    // Notes, in offset order.
    const int32 notes = std::uniform_int_distribution<int32> (0, kMaxNotesPerBlock) (random);
    std::vector<int32> offsets;
    offsets.reserve (size_t (notes));
    for (int32 n = 0; n < notes; ++n)
        offsets.push_back (anyOffset (frames));
    std::sort (offsets.begin (), offsets.end ());
    for (int32 offset : offsets)
    {
        const auto channel = int16 (std::uniform_int_distribution<int> (0, 15) (random));
        const auto pitch = int16 (std::uniform_int_distribution<int> (0, 127) (random));
        const float velocity = std::uniform_real_distribution<float> (0.f, 1.f) (random);
        const bool on = chance (0.6);
        if (on)
            block.addNoteOn (channel, pitch, velocity, offset);
        else
            block.addNoteOff (channel, pitch, velocity, offset);
        // A note off keeps its velocity in the key too, so a release velocity that gets lost shows
        // up as a mismatch.
        const uint8_t status = uint8_t ((on ? 0x90 : 0x80) | (channel & 0x0F));
        expected.push_back ({at (offset), platform::AURenderEventMIDI,
                             midiKey (status, uint8_t (pitch), velocityByte (velocity))});
    }

    // A call without frames that carries notes hands the values waiting for
    // the render to the unit at once, ahead of its notes.
    if (frames == 0 && notes > 0)
    {
        // The values count as told, but their events stay in expected, since the recording shows
        // them with the next render. Clearing restoredExpectations keeps a later point from
        // removing events already handed over.
        for (const auto& [index, value] : controllersOnTheirWay)
            unitControllers[index] = value;
        controllersOnTheirWay.clear ();
        restoredExpectations.clear ();
    }

    // A flush may come without any buffers.
    if (frames == 0 && chance (0.5))
    {
        block.data.numOutputs = 0;
        block.data.outputs = nullptr;
    }
    // Taken before the call, so that the number of renders this one call causes can be checked:
    // none without frames, one otherwise.
    const size_t rendersBefore = fake () ? fake ()->recording ().renderCount () : 0;
    EXPECT_EQ (block.process (*host->processor ()), kResultOk);
    EXPECT_TRUE (block.outputFinite ()) << "a sample of the output is not finite";
    if (!loaded ())
    {
        EXPECT_TRUE (block.outputUntouched ()) << "without a unit the host's buffers stay as they were";
    }
    if (!checkEvents)
        return;

    const FakeUnits::RenderRecording& recording = fake ()->recording ();
    if (frames == 0)
    {
        EXPECT_EQ (recording.renderCount (), rendersBefore) << "a block without frames rendered";
        carried = expected; // they wait for the next render, at its start
        for (ExpectedEvent& event : carried)
            event.sampleTime = int64_t (renderPosition);
        return;
    }
    carried.clear ();
    // What waited has now been rendered. Controllers that also had a point in this block were
    // taken off the map by controllerSent, so an older value cannot overwrite the newer one here.
    for (const auto& [index, value] : controllersOnTheirWay)
        unitControllers[index] = value;
    controllersOnTheirWay.clear ();
    restoredExpectations.clear ();
    // Must stop here on failure, because lastRender below needs a render to return.
    ASSERT_EQ (recording.renderCount (), rendersBefore + 1) << "one render per block";
    const FakeUnits::RecordedRender& render = recording.lastRender ();
    EXPECT_EQ (render.frameCount, platform::AUAudioFrameCount (frames));
    EXPECT_EQ (render.sampleTime, renderPosition) << "the render does not start where the last one ended";
    // The fake fills channel c with its level times c + 1.
    EXPECT_EQ (block.firstSampleOtherThan (0, kFakeLevel), frames) << "the unit renders into the host's buffers";
    EXPECT_EQ (block.firstSampleOtherThan (1, 2 * kFakeLevel), frames) << "the unit renders into the host's buffers";

    std::vector<ExpectedEvent> seen;
    // The recording may keep fewer events than the render counted, so the loop is bounded by both.
    for (size_t i = render.firstEvent; i < render.firstEvent + render.eventCount && i < recording.keptEvents (); ++i)
    {
        const FakeUnits::RecordedEvent& event = recording.event (i);
        // A parameter event is matched by its address, which has to equal the VST parameter ID
        // used as the key on the expected side.
        const uint64_t key = event.type == platform::AURenderEventMIDI
                                 ? midiKey (event.bytes[0], event.bytes[1], event.bytes[2])
                                 : event.address;
        seen.push_back ({event.sampleTime, uint8_t (event.type), key});
    }
    // With both lists sorted, events at the same sample time match in any order, while a missing,
    // doubled or shifted event still fails.
    std::sort (seen.begin (), seen.end ());
    std::sort (expected.begin (), expected.end ());
    EXPECT_EQ (seen, expected) << "the events of the block, each at its offset";
    // Moves on by the frames rendered, which is what the next block's start time is checked
    // against.
    renderPosition += frames;
    fake ()->clearRecording ();
}

//--- state ---------------------------------------------------------------

void HostSequence::saveAndRestore ()
{
    const std::vector<uint8_t> state = savedState (*host->component ());
    const StateParts parts = splitState (state);
    ASSERT_TRUE (parts.valid) << "the length field and the blob after it";
    if (loaded ())
    {
        EXPECT_EQ (parts.after.size (), kControllerSectionSize) << "the controller values after the blob";
    }
    else
    {
        // Without a unit the state is a zero length field and nothing more.
        EXPECT_EQ (state, std::vector<uint8_t> (4, 0));
    }

    // Restore what was just saved, or an earlier state of this instance, as
    // a host does on undo or when switching presets.
    const std::vector<uint8_t>& restored = earlierState.empty () || chance (0.5) ? state : earlierState;
    // Component first, then controller, both from the same bytes, as a VST3 host does when it
    // loads a preset.
    EXPECT_EQ (restoreComponentState (*host->component (), restored), kResultOk);
    EXPECT_EQ (restoreControllerState (*host->controller (), restored), kResultOk);
    if (loaded ())
    {
        // The saved controller values, which the unit gets before the
        // events of the next block that renders.
        ControllerBytes values = restingControllerBytes ();
        const std::vector<uint8_t> section = splitState (restored).after;
        if (section.size () == kControllerSectionSize)
            std::copy (section.begin () + 6, section.begin () + 6 + kControllerValueCount, values.begin ());
        // Replaces what an earlier restore left, so of several restores between two blocks the
        // last one counts.
        restoredControllers = values;
    }
    // Comes last because restored may refer to earlierState, which this line overwrites.
    earlierState = state;
}

// Updates the model for one controller point. Indexes past the saved range are not tracked, as no
// restore will ever compare against them.
void HostSequence::controllerSent (size_t index, uint8_t value, bool rendersNow)
{
    if (index >= kControllerValueCount)
        return;
    // Values sent in a block that renders follow what waited for it.
    if (rendersNow)
    {
        unitControllers[index] = value;
        controllersOnTheirWay.erase (index);
    }
    else
        controllersOnTheirWay[index] = value;
}

// Adds an event for each controller whose restored value differs from what the unit has, or for
// which a value is still waiting. Index 14 restored to 127, with the unit at another value,
// becomes the key 0xB1407F at the start of the block.
void HostSequence::expectRestoredControllers (std::vector<ExpectedEvent>& expected, int64_t at)
{
    if (!restoredControllers)
        return;
    const ControllerBytes resting = restingControllerBytes ();
    for (size_t index = 0; index < kControllerValueCount; ++index)
    {
        const uint8_t value = (*restoredControllers)[index];
        const auto waiting = controllersOnTheirWay.find (index);
        // A controller the unit was never told about is taken to be at its resting value, so
        // restoring that value sends nothing.
        const int unitHas = unitControllers[index] >= 0 ? unitControllers[index] : resting[index];
        if (waiting == controllersOnTheirWay.end () && value == unitHas)
            continue;
        // A value still waiting for the render is replaced by the restored
        // one.
        if (waiting != controllersOnTheirWay.end ())
        {
            const ExpectedEvent earlier {at, platform::AURenderEventMIDI,
                                         midiKey (uint8_t (0xB0 | (index / kControllersPerChannel)),
                                                  controllerNumberAt (index), waiting->second)};
            const auto found = std::find (expected.begin (), expected.end (), earlier);
            if (found != expected.end ())
                expected.erase (found);
        }
        const ExpectedEvent event {
            at, platform::AURenderEventMIDI,
            midiKey (uint8_t (0xB0 | (index / kControllersPerChannel)), controllerNumberAt (index), value)};
        expected.push_back (event);
        // Remembered so that a point in a block without frames can find and replace this very
        // event.
        restoredExpectations[index] = event;
        controllersOnTheirWay[index] = value;
    }
    // The debt is paid once; without this each later block would expect the same values again.
    restoredControllers.reset ();
}

void HostSequence::restoreDamagedState ()
{
    struct Damaged
    {
        std::vector<uint8_t> bytes;
        tresult answer;
    };
    // The length is little-endian: 100, 0, 0, 0 reads as 100, and the last stream claims
    // 2147483632 bytes. The model is left alone, so with the fake a damaged stream that changes
    // controller values fails the next block that renders.
    const std::vector<Damaged> streams {
        {{}, kResultOk},                                           // empty
        {{0, 0}, kResultOk},                                       // shorter than the length
        {{0, 0, 0, 0}, kResultOk},                                 // no state
        {{0xFF, 0xFF, 0xFF, 0xFF}, kResultOk},                     // negative length
        {{100, 0, 0, 0}, kResultFalse},                            // length, nothing after it
        {{100, 0, 0, 0, 'b', 'p', 'l', 'i', 's', 't'}, kResultOk}, // cut short
        {{0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3}, kResultOk},            // a huge length, a few bytes
    };
    const Damaged& damaged = pick (streams);
    EXPECT_EQ (restoreComponentState (*host->component (), damaged.bytes), damaged.answer);
}

//--- controller ----------------------------------------------------------

void HostSequence::setControllerValues ()
{
    if (offeredIds.empty ())
        return;
    // Reads back right after each set, so drawing the same ID twice does no harm. No event is
    // expected from these calls.
    for (int i = 0; i < 4; ++i)
    {
        const Vst::ParamID id = pick (offeredIds);
        const double value = std::uniform_real_distribution<double> (0.0, 1.0) (random);
        EXPECT_EQ (host->controller ()->setParamNormalized (id, value), kResultOk);
        EXPECT_DOUBLE_EQ (host->controller ()->getParamNormalized (id), value);
    }
}

// pointIds was filled at the first initialize, so an assignment to an ID not known then is a
// failure, even after terminate and a new initialize.
void HostSequence::readMapping ()
{
    for (const ControllerAssignment& assignment : controllerAssignments (*host->mapping ()))
    {
        if (!loaded ())
            ADD_FAILURE () << "an instance without a unit assigns no controller";
        else if (std::find (pointIds.begin (), pointIds.end (), assignment.id) == pointIds.end ())
            ADD_FAILURE () << "controller " << assignment.controller << " on channel " << assignment.channel
                           << " is now assigned to " << assignment.id;
    }
}

//--- editor --------------------------------------------------------------

void HostSequence::openEditor ()
{
    // One view at a time: an open editor is left as it is.
    if (editor)
        return;
    editor = owned (host->controller ()->createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (editor) << "createView (\"editor\") gave no view";
    EXPECT_EQ (editor->isPlatformTypeSupported (kPlatformTypeNSView), kResultTrue);
    // The parent is in the window before the view is attached, as in a real host, and stays alive
    // until closeEditor has let the view go.
    parent = platform::NSView::initWithFrame (platform::CGRectMake (0, 0, 800, 700));
    window->contentView ()->addSubview (parent.get ());
    EXPECT_EQ (editor->attached (parent.get (), kPlatformTypeNSView), kResultOk);
    settleMainThread ();
    EXPECT_EQ (subviewCount (*parent), loaded () ? 1u : 0u) << "the unit's view in the host's parent";
}

void HostSequence::resizeEditor ()
{
    if (!editor)
        return;
    // A copy, because checkSizeConstraint may adjust the rectangle. The size read back is compared
    // with the adjusted one.
    ViewRect size = kEditorSizes[std::uniform_int_distribution<size_t> (0, std::size (kEditorSizes) - 1) (random)];
    EXPECT_EQ (editor->checkSizeConstraint (&size), kResultTrue);
    EXPECT_EQ (editor->onSize (&size), kResultOk);
    settleMainThread ();
    ViewRect now {};
    EXPECT_EQ (editor->getSize (&now), kResultOk);
    EXPECT_EQ (now.getWidth (), size.getWidth ());
    EXPECT_EQ (now.getHeight (), size.getHeight ());
}

// Called by terminate, run and the destructor as well as drawn as an action, so it does nothing
// when no editor is open.
void HostSequence::closeEditor ()
{
    if (!editor)
        return;
    // Most hosts call removed first; some just let the view go.
    if (chance (0.9))
    {
        EXPECT_EQ (editor->removed (), kResultOk);
        EXPECT_EQ (subviewCount (*parent), 0u) << "removed leaves the unit's view behind";
    }
    editor = nullptr;
    settleMainThread ();
    // Holds on both paths: a view let go without removed must also take its subview out of the
    // parent, at the latest once the posted work has run.
    EXPECT_EQ (subviewCount (*parent), 0u);
    parent->removeFromSuperview ();
    parent.reset ();
}

} // namespace Pelmora::HostileTests
