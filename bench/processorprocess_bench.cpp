// What the plug-in's process call costs over driving the hosted unit
// directly. Instances of the installed reference instrument get the same
// blocks at 48 kHz, from a repeating script of 16 blocks, in these cases:
//
//   light    64 and 512 frames: 4 note events and 8 parameter points per
//            block (6 on unit parameters, 2 on controller parameters);
//   heavy    64 frames: 16 note events and 222 points per block, 3 on each
//            of 74 unit parameters;
//   offline  8192 frames (a host rendering offline): 16 note events and
//            1000 points per block, 10 on each of 100 unit parameters;
//   points   64 frames, 16 note events and 3, 10 or 20 points on each of
//            the unit's 141 parameters after its preset (423, 1410 and 2820
//            points per block): how the cost grows with the points;
//   light and heavy again with 8, 32 and 64 instances on one thread, each
//            rendering its block in turn (round robin), as a host runs many
//            instances: how the cost grows with the instances.
//
//   plugin  the built bundle, loaded through the SDK's hosting classes, an
//           instance created, set up and activated as a host does, and its
//           process called with the block's event list and parameter changes;
//   direct  the reference unit instantiated through the platform, allocated,
//           the block's values scheduled through its schedule-parameter and
//           schedule-MIDI blocks (the same unit values and MIDI bytes the
//           plug-in makes) and its render block called.
//
// processCost renders rounds of about 2048 frames (per instance) through
// each path, swapping which goes first every round, and takes the median of
// the rounds' time ratios: drift of the machine's speed falls on both alike.
// directAgainstDirect does the same with two direct paths: the ratio that no
// cost at all gets on this machine. listReadingCost, in the points cases,
// adds to the direct path only the reading of every point and event of the
// host's lists, which no plug-in can leave out. outputScan times the
// plug-in's check of
// the rendered block for samples that are not numbers, on its own. Both
// paths must end with the same audio, instance by instance, or the run
// counts as failed. For steadier figures, run with
// --benchmark_repetitions=5 (medians are used).
#include "benchbundle.h"
#include "hostinstance.h"
#include "interleavedrounds.h"

#include "processor/midimessages.h"
#include "processor/outputguard.h"
#include "processor/parameterconversion.h"

#include "platform/auaudiounit.h"
#include "platform/auparametertree.h"
#include "platform/avaudioformat.h"
#include "platform/coreaudiotypes.h"

#include "public.sdk/source/vst/hosting/eventlist.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Pelmora::platform;

constexpr AudioComponentDescription kReferenceDescription {fourCharCode ("aumu"), fourCharCode ("ymFM"),
                                                           fourCharCode ("vLMx"), 0, 0};
constexpr const char* kMpeClassId = "41F57AC3FDBE404BA420391714B975F8";
constexpr double kSampleRate = 48000.0;
constexpr int32 kChannels = 2;
constexpr int kScriptBlocks = 16;
// About a second of the script before measuring, so voices come and go as
// they will while measuring.
constexpr int32 kWarmUpFrames = 48000;
// Many instances share the second among them, down to a quarter each.
constexpr int32 kFewestWarmUpFrames = 12000;
constexpr int32 kRoundFrames = 2048;
constexpr float kSilence = 1.e-4f;

struct BenchCase
{
    const char* name;
    int32 frames;
    // 0: the light script; otherwise points per block, pointsPerParameter
    // on each of the unit's parameters after its preset, in tree order.
    int32 points;
    int32 pointsPerParameter;
    // The plug-in may cost at most this much over the direct path.
    double target;
    // Instances on the one thread, rendering in turn.
    int32 instances;
};

const BenchCase kCases[] = {
    {"light", 64, 0, 0, 1.02, 1},         {"light", 512, 0, 0, 1.01, 1},   {"heavy", 64, 222, 3, 1.03, 1},
    {"offline", 8192, 1000, 10, 1.01, 1}, {"points", 64, 423, 3, 1.10, 1}, {"points", 64, 1410, 10, 1.10, 1},
    {"points", 64, 2820, 20, 1.10, 1},    {"light", 64, 0, 0, 1.03, 8},    {"light", 64, 0, 0, 1.03, 32},
    {"light", 64, 0, 0, 1.03, 64},        {"heavy", 64, 222, 3, 1.04, 8},  {"heavy", 64, 222, 3, 1.04, 32},
    {"heavy", 64, 222, 3, 1.04, 64},
};
// The extra cost per point the points case with this many may reach, in
// nanoseconds over the direct path.
constexpr int32 kPointCostCase = 1410;
constexpr double kPointCostTarget = 3.0;

int32 maxFramesOf (const BenchCase& benchCase)
{
    return std::max (benchCase.frames, int32 (512));
}

//--- the script -----------------------------------------------------------------

// Reference instrument addresses.
constexpr Vst::ParamID kCutoff = 8;
constexpr Vst::ParamID kPitchBendCh1 = 0x9007;
constexpr Vst::ParamID kPitchBendCh2 = 0x9107;
constexpr Vst::ParamID kPressureCh3 = 0x9202;
constexpr Vst::ParamID kTimbreCh4 = 0x9304;
// Controller parameters: sustain on channel 1, pan on channel 2.
constexpr Vst::ParamID kSustainCh1 = 0x10000040;
constexpr Vst::ParamID kPanCh2 = 0x1000010A;

struct ScriptPoint
{
    Vst::ParamID id;
    int32 offset;
    double value;
};

struct ScriptNote
{
    bool on;
    int16 channel, pitch;
    float velocity;
    int32 offset;
};

// One block: its points in the order of the host's queues, then its notes.
struct ScriptBlock
{
    std::vector<ScriptPoint> points;
    std::vector<ScriptNote> notes;
};

int16 pitchOf (int block, int voice)
{
    return int16 (48 + (block * 5 + voice * 7) % 24);
}

// The reference unit's parameter addresses after its preset (address 0,
// which would load presets), in tree order.
const std::vector<uint64_t>& referenceAddresses ()
{
    static const std::vector<uint64_t> addresses = [] {
        std::vector<uint64_t> found;
        StrongRef<NSError> error;
        const auto unit = AUAudioUnit::initWithComponentDescription (kReferenceDescription,
                                                                     kAudioComponentInstantiation_LoadInProcess,
                                                                     &error);
        const auto tree = unit ? unit->parameterTree () : nullptr;
        const auto all = tree ? tree->allParameters () : nullptr;
        if (all)
            for (const StrongRef<Object>& element : *all)
                if (const auto* parameter = dynamic_cast<const AUParameter*> (element.get ()))
                    if (parameter->address () != 0)
                        found.push_back (parameter->address ());
        return found;
    }();
    return addresses;
}

// Eight notes start in every block and the eight of four blocks before end;
// the points stay in the middle of their ranges, parameter by parameter.
ScriptBlock heavyScriptBlock (int index, const BenchCase& benchCase)
{
    const int32 frames = benchCase.frames;
    const int earlier = (index + kScriptBlocks - 4) % kScriptBlocks;
    ScriptBlock block;
    const auto& addresses = referenceAddresses ();
    const auto parameters = size_t (benchCase.points / benchCase.pointsPerParameter);
    for (size_t p = 0; p < parameters && p < addresses.size (); ++p)
        for (int32 k = 0; k < benchCase.pointsPerParameter; ++k)
        {
            const double sweep = double ((index + k + int (p)) % kScriptBlocks) / kScriptBlocks;
            block.points.push_back ({Vst::ParamID (addresses[p]), k * (frames / benchCase.pointsPerParameter),
                                     0.35 + 0.3 * sweep});
        }
    for (int voice = 0; voice < 8; ++voice)
    {
        block.notes.push_back ({true, int16 (voice), pitchOf (index, voice), 0.7f, voice * (frames / 8)});
        block.notes.push_back ({false, int16 (voice), pitchOf (earlier, voice), 0.3f, voice * (frames / 8) + 1});
    }
    return block;
}

// Two notes start in every block and the two of four blocks before end, so
// about eight voices sound; the points sweep through their ranges.
ScriptBlock scriptBlock (int index, const BenchCase& benchCase)
{
    if (benchCase.points > 0)
        return heavyScriptBlock (index, benchCase);
    const int32 frames = benchCase.frames;
    const double phase = double (index) / kScriptBlocks;
    const int earlier = (index + kScriptBlocks - 4) % kScriptBlocks;
    ScriptBlock block;
    block.points = {
        {kCutoff, 0, phase},
        {kCutoff, frames / 2, 1.0 - phase},
        {kPitchBendCh1, frames / 4, phase},
        {kPitchBendCh2, frames / 3, 1.0 - phase},
        {kPressureCh3, frames / 2, phase},
        {kTimbreCh4, frames - 1, phase},
        {kSustainCh1, 1, index % 8 < 4 ? 1.0 : 0.0},
        {kPanCh2, frames / 5, phase},
    };
    block.notes = {
        {true, int16 (index % 4), pitchOf (index, 0), 0.8f, 0},
        {false, int16 (earlier % 4), pitchOf (earlier, 0), 0.5f, frames / 4},
        {true, int16 ((index + 1) % 4), pitchOf (index, 1), 0.6f, frames / 2},
        {false, int16 ((earlier + 1) % 4), pitchOf (earlier, 1), 0.f, frames - 1},
    };
    return block;
}

bool isControllerParameter (Vst::ParamID id)
{
    return (id & 0xFFFF0000) == 0x10000000;
}

//--- output -----------------------------------------------------------------------

class StereoOutput
{
public:
    explicit StereoOutput (int32 frames) : samples (kChannels, std::vector<float> (size_t (frames))) {}
    StereoOutput (const StereoOutput&) = delete;
    StereoOutput& operator= (const StereoOutput&) = delete;
    float** channels () { return pointers; }
    float* const* channels () const { return pointers; }
    float peak (int32 frames) const
    {
        float largest = 0.f;
        for (const auto& channel : samples)
            for (int32 i = 0; i < frames; ++i)
                largest = std::max (largest, std::abs (channel[size_t (i)]));
        return largest;
    }
    bool sameAs (const StereoOutput& other, int32 frames) const
    {
        for (size_t c = 0; c < kChannels; ++c)
            if (!std::equal (samples[c].begin (), samples[c].begin () + frames, other.samples[c].begin ()))
                return false;
        return true;
    }

private:
    std::vector<std::vector<float>> samples;
    float* pointers[kChannels] {samples[0].data (), samples[1].data ()};
};

//--- the direct path ----------------------------------------------------------------

struct StereoBufferList
{
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[kChannels];
};

// The unit's values and MIDI bytes for the script, made as the plug-in makes
// them, and scheduled at the unit's sample time plus the offset.
class DirectPath
{
public:
    explicit DirectPath (const BenchCase& benchCase)
    {
        StrongRef<NSError> error;
        unit = AUAudioUnit::initWithComponentDescription (kReferenceDescription,
                                                          kAudioComponentInstantiation_LoadInProcess, &error);
        if (!unit || unit->outputBusses ()->count () == 0)
            return;
        const auto format = AVAudioFormat::initStandardFormatWithSampleRate (kSampleRate, kChannels);
        if (!unit->outputBusses ()->objectAtIndexedSubscript (0)->setFormat (format.get (), &error))
            return;
        unit->setMaximumFramesToRender (AUAudioFrameCount (maxFramesOf (benchCase)));
        if (!unit->allocateRenderResourcesAndReturnError (&error))
            return;
        allocated = true;
        renderBlock = unit->renderBlock ();
        parameterBlock = unit->scheduleParameterBlock ();
        midiBlock = unit->scheduleMIDIEventBlock ();
        timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
        ready = renderBlock && parameterBlock && midiBlock && prepareScript (benchCase);
    }
    ~DirectPath ()
    {
        if (allocated)
            unit->deallocateRenderResources ();
    }

    bool ok () const { return ready; }

    bool renderBlockOf (int index, StereoOutput& output, int32 frames)
    {
        const auto blockStart = AUEventSampleTime (timeStamp.mSampleTime);
        for (const Scheduled& item : script[size_t (index % kScriptBlocks)])
        {
            if (item.midi)
                midiBlock (blockStart + item.offset, 0, Pelmora::kMidiMessageLength, item.message.bytes);
            else
                parameterBlock (blockStart + item.offset, 0, item.address, item.value);
        }
        float** channels = output.channels ();
        const uint32_t byteSize = uint32_t (frames) * sizeof (float);
        StereoBufferList buffers {kChannels, {{1, byteSize, channels[0]}, {1, byteSize, channels[1]}}};
        AudioUnitRenderActionFlags flags = 0;
        const AUAudioUnitStatus status = renderBlock (&flags, &timeStamp, AUAudioFrameCount (frames), 0,
                                                      reinterpret_cast<AudioBufferList*> (&buffers), nullptr);
        timeStamp.mSampleTime += double (frames);
        return status == noErr;
    }

private:
    struct Scheduled
    {
        bool midi;
        int32 offset;
        uint64_t address;
        float value;
        Pelmora::MidiMessage message;
    };

    bool prepareScript (const BenchCase& benchCase)
    {
        const auto tree = unit->parameterTree ();
        for (int index = 0; index < kScriptBlocks; ++index)
        {
            const ScriptBlock block = scriptBlock (index, benchCase);
            std::vector<Scheduled> items;
            for (const ScriptPoint& point : block.points)
            {
                Scheduled item {isControllerParameter (point.id), point.offset, point.id, 0.f, {}};
                if (item.midi)
                {
                    Pelmora::makeControlChangeMessage (point.id, point.value, item.message);
                }
                else
                {
                    const AUParameter* parameter = tree ? tree->parameterWithAddress (point.id) : nullptr;
                    if (!parameter)
                        return false;
                    item.value = Pelmora::normalizedToUnit (point.id, point.value,
                                                            {parameter->minValue (), parameter->maxValue ()});
                }
                items.push_back (item);
            }
            for (const ScriptNote& note : block.notes)
            {
                Scheduled item {true, note.offset, 0, 0.f, {}};
                Pelmora::makeNoteMessage (note.on ? Pelmora::kNoteOnStatus : Pelmora::kNoteOffStatus, note.channel,
                                          note.pitch, note.velocity, item.message);
                items.push_back (item);
            }
            script.push_back (std::move (items));
        }
        return true;
    }

    StrongRef<AUAudioUnit> unit;
    bool allocated {false};
    bool ready {false};
    AURenderBlock renderBlock;
    AUScheduleParameterBlock parameterBlock;
    AUScheduleMIDIEventBlock midiBlock;
    AudioTimeStamp timeStamp {};
    std::vector<std::vector<Scheduled>> script;
};

//--- the plug-in path ---------------------------------------------------------------

using Pelmora::Bench::bundle;

// One host-side block: the lists the host hands to process, built once.
struct HostBlock
{
    Vst::ParameterChanges inputChanges;
    Vst::EventList events {32};

    explicit HostBlock (const ScriptBlock& script)
    {
        for (const ScriptPoint& point : script.points)
        {
            int32 index = 0;
            if (Vst::IParamValueQueue* queue = inputChanges.addParameterData (point.id, index))
                queue->addPoint (point.offset, point.value, index);
        }
        for (const ScriptNote& note : script.notes)
        {
            Vst::Event event {};
            event.sampleOffset = note.offset;
            if (note.on)
            {
                event.type = Vst::Event::kNoteOnEvent;
                event.noteOn = {note.channel, note.pitch, 0.f, note.velocity, 0, -1};
            }
            else
            {
                event.type = Vst::Event::kNoteOffEvent;
                event.noteOff = {note.channel, note.pitch, note.velocity, -1, 0.f};
            }
            events.addEvent (event);
        }
    }
};

// The script's blocks as the host's lists, one pair per block.
std::vector<std::unique_ptr<HostBlock>> hostBlocksFor (const BenchCase& benchCase)
{
    std::vector<std::unique_ptr<HostBlock>> blocks;
    blocks.reserve (kScriptBlocks);
    for (int index = 0; index < kScriptBlocks; ++index)
        blocks.push_back (std::make_unique<HostBlock> (scriptBlock (index, benchCase)));
    return blocks;
}

class PluginPath
{
public:
    explicit PluginPath (const BenchCase& benchCase)
    {
        const auto module = bundle ();
        const auto uid = VST3::UID::fromString (std::string (kMpeClassId));
        if (!module || !uid)
            return;
        if (!instance.create (module->getFactory (), *uid))
            return;
        instance.queryInterfaces ();
        if (instance.initialize () != kResultOk)
            return;
        Vst::IComponent* component = instance.component ();
        processor = instance.processor ();
        Vst::ProcessSetup setup {benchCase.frames > 512 ? Vst::kOffline : Vst::kRealtime, Vst::kSample32,
                                 maxFramesOf (benchCase), kSampleRate};
        if (!processor || processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
            return;
        active = true;
        outputChanges.setMaxParameters (256);
        blocks = hostBlocksFor (benchCase);
        bus.numChannels = kChannels;
        data.processMode = setup.processMode;
        data.symbolicSampleSize = Vst::kSample32;
        data.numOutputs = 1;
        data.outputs = &bus;
        data.outputParameterChanges = &outputChanges;
        ready = true;
    }
    // The instance terminates and lets go of itself after this.
    ~PluginPath ()
    {
        if (active)
            instance.component ()->setActive (false);
    }

    bool ok () const { return ready; }

    bool renderBlockOf (int index, StereoOutput& output, int32 frames)
    {
        HostBlock& block = *blocks[size_t (index % kScriptBlocks)];
        outputChanges.clearQueue ();
        bus.channelBuffers32 = output.channels ();
        data.numSamples = frames;
        data.inputParameterChanges = &block.inputChanges;
        data.inputEvents = &block.events;
        return processor->process (data) == kResultOk;
    }

private:
    Pelmora::Hosting::HostInstance instance;
    Vst::IAudioProcessor* processor {nullptr};
    bool active {false};
    bool ready {false};
    std::vector<std::unique_ptr<HostBlock>> blocks;
    Vst::ParameterChanges outputChanges;
    Vst::AudioBusBuffers bus;
    Vst::ProcessData data {};
};

// What no plug-in can leave out: reading every point and event of the
// host's lists through their interfaces, here on top of the direct path's
// work. Against the direct path it shows what reading the lists costs.
class ListReadingPath
{
public:
    explicit ListReadingPath (const BenchCase& benchCase) : direct (benchCase), blocks (hostBlocksFor (benchCase)) {}

    bool ok () const { return direct.ok (); }

    bool renderBlockOf (int index, StereoOutput& output, int32 frames)
    {
        HostBlock& block = *blocks[size_t (index % kScriptBlocks)];
        double read = 0.0;
        const int32 queueCount = block.inputChanges.getParameterCount ();
        for (int32 queueIndex = 0; queueIndex < queueCount; ++queueIndex)
        {
            Vst::IParamValueQueue* queue = block.inputChanges.getParameterData (queueIndex);
            if (!queue)
                continue;
            read += queue->getParameterId ();
            const int32 pointCount = queue->getPointCount ();
            for (int32 point = 0; point < pointCount; ++point)
            {
                int32 offset = 0;
                Vst::ParamValue value = 0.0;
                if (queue->getPoint (point, offset, value) == kResultOk)
                    read += value + offset;
            }
        }
        for (int32 eventIndex = 0; eventIndex < block.events.getEventCount (); ++eventIndex)
        {
            Vst::Event event {};
            if (block.events.getEvent (eventIndex, event) == kResultOk)
                read += event.sampleOffset;
        }
        benchmark::DoNotOptimize (read);
        return direct.renderBlockOf (index, output, frames);
    }

private:
    DirectPath direct;
    std::vector<std::unique_ptr<HostBlock>> blocks;
};

//--- measuring ----------------------------------------------------------------------

// One path per instance, rendering their blocks in turn.
template <class Path>
class PlayingPath
{
public:
    explicit PlayingPath (const BenchCase& benchCase) : frames (benchCase.frames)
    {
        for (int32 i = 0; i < benchCase.instances; ++i)
        {
            paths.push_back (std::make_unique<Path> (benchCase));
            outputs.push_back (std::make_unique<StereoOutput> (benchCase.frames));
            ok = ok && paths.back ()->ok ();
        }
        const int32 warmUpFrames = std::max (kWarmUpFrames / benchCase.instances, kFewestWarmUpFrames);
        for (int32 played = 0; ok && played < warmUpFrames; played += frames)
            renderOne ();
    }

    // One block on every instance.
    void renderOne ()
    {
        for (size_t i = 0; i < paths.size (); ++i)
        {
            ok = paths[i]->renderBlockOf (nextBlock, *outputs[i], frames) && ok;
            benchmark::DoNotOptimize (outputs[i]->channels ()[0][0]);
        }
        ++nextBlock;
        benchmark::ClobberMemory ();
    }
    void renderRound (int32 blocks)
    {
        for (int32 i = 0; i < blocks; ++i)
            renderOne ();
    }

    const char* fault () const
    {
        if (!ok)
            return "the path could not be prepared or failed to render";
        for (const auto& output : outputs)
            if (output->peak (frames) < kSilence)
                return "the instrument did not sound";
        return nullptr;
    }
    template <class Other>
    bool sameAudioAs (const PlayingPath<Other>& other) const
    {
        if (instanceCount () != other.instanceCount () || blocksRendered () != other.blocksRendered ())
            return false;
        for (size_t i = 0; i < outputs.size (); ++i)
            if (!outputs[i]->sameAs (other.outputOf (i), frames))
                return false;
        return true;
    }
    size_t instanceCount () const { return outputs.size (); }
    int blocksRendered () const { return nextBlock; }
    const StereoOutput& outputOf (size_t instance) const { return *outputs[instance]; }
    const StereoOutput& lastOutput () const { return *outputs.front (); }

private:
    std::vector<std::unique_ptr<Path>> paths;
    const int32 frames;
    std::vector<std::unique_ptr<StereoOutput>> outputs;
    int nextBlock {0};
    bool ok {true};
};

// The summary's figures of one run; a run with repetitions has several per
// benchmark and block size, of which the summary takes the medians.
struct Figures
{
    double ratio {0.0};        // second path's time over the first's, median of the rounds
    double fastestRatio {0.0}; // the two paths' fastest rounds
    double firstRate {0.0};    // frames per second in the fastest round
    double secondRate {0.0};
    double nanosecondsPerBlock {0.0};       // the first path's median per instance (outputScan: the scan's mean)
    double secondNanosecondsPerBlock {0.0}; // the second path's median per instance
};
// By benchmark name, then by case index.
std::map<std::string, std::map<int64_t, std::vector<Figures>>> results;
bool anyFailed = false;

void fail (benchmark::State& state, const char* why)
{
    anyFailed = true;
    state.SkipWithError (why);
}

template <class First, class Second>
void measureInterleaved (benchmark::State& state, const char* name)
{
    const BenchCase& benchCase = kCases[state.range (0)];
    const int32 frames = benchCase.frames;
    const int32 blocksPerRound = std::max (kRoundFrames / frames, int32 (1));
    PlayingPath<First> first (benchCase);
    PlayingPath<Second> second (benchCase);
    for (const char* fault : {first.fault (), second.fault ()})
        if (fault)
            return fail (state, fault);

    const Pelmora::Bench::InterleavedTimes times = Pelmora::Bench::timeInterleavedRounds (
        state, [&] { first.renderRound (blocksPerRound); }, [&] { second.renderRound (blocksPerRound); });
    for (const char* fault : {first.fault (), second.fault ()})
        if (fault)
            return fail (state, fault);
    if (!first.sameAudioAs (second))
        return fail (state, "the two paths rendered different audio");

    const double roundFrames = double (blocksPerRound) * frames;
    const double fastestFirst = Pelmora::Bench::fastest (times.firstSeconds);
    const double fastestSecond = Pelmora::Bench::fastest (times.secondSeconds);
    Figures figures;
    figures.ratio = Pelmora::Bench::median (times.ratios);
    figures.fastestRatio = fastestSecond / fastestFirst;
    figures.firstRate = roundFrames / fastestFirst;
    figures.secondRate = roundFrames / fastestSecond;
    figures.nanosecondsPerBlock = Pelmora::Bench::median (times.firstSeconds) / blocksPerRound / benchCase.instances *
                                  1.e9;
    figures.secondNanosecondsPerBlock = Pelmora::Bench::median (times.secondSeconds) / blocksPerRound /
                                        benchCase.instances * 1.e9;
    state.counters["ratio"] = figures.ratio;
    state.counters["fastest ratio"] = figures.fastestRatio;
    results[name][state.range (0)].push_back (figures);
}

void processCost (benchmark::State& state)
{
    measureInterleaved<DirectPath, PluginPath> (state, "processCost");
}

void directAgainstDirect (benchmark::State& state)
{
    measureInterleaved<DirectPath, DirectPath> (state, "directAgainstDirect");
}

void listReadingCost (benchmark::State& state)
{
    measureInterleaved<DirectPath, ListReadingPath> (state, "listReadingCost");
}

// The plug-in's scan of a rendered stereo block for samples that are not
// numbers, on a block the instrument rendered.
void outputScan (benchmark::State& state)
{
    const BenchCase& benchCase = kCases[state.range (0)];
    const int32 frames = benchCase.frames;
    PlayingPath<DirectPath> path (benchCase);
    if (const char* fault = path.fault ())
        return fail (state, fault);
    const StereoOutput& output = path.lastOutput ();
    bool finite = true;
    const auto start = std::chrono::steady_clock::now ();
    for (auto _ : state)
    {
        finite = Pelmora::samplesAreFinite (output.channels (), kChannels, frames) && finite;
        benchmark::DoNotOptimize (finite);
        benchmark::ClobberMemory ();
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
    if (!finite)
        return fail (state, "the instrument rendered samples that are not numbers");
    Figures figures;
    figures.nanosecondsPerBlock = seconds / double (std::max<benchmark::IterationCount> (state.iterations (), 1)) *
                                  1.e9;
    results["outputScan"][state.range (0)].push_back (figures);
}

// The argument is the index into kCases.
void benchCases (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName ("case");
    for (int64_t index = 0; index < int64_t (std::size (kCases)); ++index)
        benchmark->Arg (index);
}

// The cases of one instance: the scan is the same whatever runs beside it.
void singleInstanceCases (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName ("case");
    for (int64_t index = 0; index < int64_t (std::size (kCases)); ++index)
        if (kCases[index].instances == 1)
            benchmark->Arg (index);
}

// The points cases: the cost per point beside that of reading the points.
void pointsCases (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName ("case");
    for (int64_t index = 0; index < int64_t (std::size (kCases)); ++index)
        if (std::string (kCases[index].name) == "points")
            benchmark->Arg (index);
}

BENCHMARK (processCost)->Apply (benchCases)->UseManualTime ();
BENCHMARK (directAgainstDirect)->Apply (benchCases)->UseManualTime ();
BENCHMARK (listReadingCost)->Apply (pointsCases)->UseManualTime ();
BENCHMARK (outputScan)->Apply (singleInstanceCases);

// The median of one figure over a benchmark's runs of a case; 0 when it did
// not run.
double medianOf (const char* name, int64_t caseIndex, double Figures::*figure)
{
    std::vector<double> values;
    const auto byName = results.find (name);
    if (byName != results.end ())
    {
        const auto runs = byName->second.find (caseIndex);
        if (runs != byName->second.end ())
            for (const Figures& f : runs->second)
                values.push_back (f.*figure);
    }
    return Pelmora::Bench::median (values);
}

// A path's time per block and instance beyond the direct path's, from the
// median ratio: the plug-in's (processCost) or that of reading the host's
// lists alone (listReadingCost).
double extraNanosecondsPerBlock (int64_t index, const char* name = "processCost")
{
    const double ratio = medianOf (name, index, &Figures::ratio);
    return ratio > 0.0 ? (ratio - 1.0) * medianOf (name, index, &Figures::nanosecondsPerBlock) : 0.0;
}

int64_t pointsCaseWith (int32 points)
{
    for (int64_t index = 0; index < int64_t (std::size (kCases)); ++index)
        if (kCases[index].instances == 1 && kCases[index].points == points && kCases[index].frames == 64 &&
            std::string (kCases[index].name) == "points")
            return index;
    return -1;
}

void printSummary ()
{
    std::printf ("\nprocess through the plug-in against the reference unit driven directly, %.0f Hz\n"
                 "(light: 4 notes and 8 points per block; heavy: 16 notes and 222 points; offline: 16\n"
                 "notes and 1000 points; points: 16 notes and 3, 10 or 20 points on every parameter)\n",
                 kSampleRate);
    std::printf ("case     frames  inst  points  direct ns/block  plugin/direct  fastest rounds   floor  target"
                 "    extra ns/block  extra ns/point  scan share\n");
    for (int64_t index = 0; index < int64_t (std::size (kCases)); ++index)
    {
        const BenchCase& benchCase = kCases[index];
        const double ratio = medianOf ("processCost", index, &Figures::ratio);
        const double target = benchCase.target;
        const double directBlock = medianOf ("processCost", index, &Figures::nanosecondsPerBlock);
        const double scanBlock = medianOf ("outputScan", index, &Figures::nanosecondsPerBlock);
        const double extra = extraNanosecondsPerBlock (index);
        const int32 points = benchCase.points > 0 ? benchCase.points : 8;
        std::printf ("%-7s  %6d  %4d  %6d  %15.0f  %13.4f  %14.4f  %6.4f  %s %.2f  %14.0f  %14.2f  %9.3f%%\n",
                     benchCase.name, benchCase.frames, benchCase.instances, points, directBlock, ratio,
                     medianOf ("processCost", index, &Figures::fastestRatio),
                     medianOf ("directAgainstDirect", index, &Figures::ratio),
                     ratio == 0.0      ? "  -  "
                     : ratio <= target ? "within"
                                       : "ABOVE ",
                     target, extra, extra / points, directBlock > 0.0 ? 100.0 * scanBlock / directBlock : 0.0);
    }
    const int64_t fewest = pointsCaseWith (423), judged = pointsCaseWith (kPointCostCase),
                  most = pointsCaseWith (2820);
    if (fewest >= 0 && judged >= 0 && most >= 0 && medianOf ("processCost", judged, &Figures::ratio) > 0.0)
    {
        const double perPoint = extraNanosecondsPerBlock (judged) / kPointCostCase;
        const double growth = (extraNanosecondsPerBlock (most) - extraNanosecondsPerBlock (fewest)) /
                              double (kCases[most].points - kCases[fewest].points);
        std::printf ("extra cost per point at %d points per block: %.2f ns (%s %.1f); growth from %d to %d "
                     "points: %.2f ns per point\n",
                     kPointCostCase, perPoint, perPoint <= kPointCostTarget ? "within" : "ABOVE", kPointCostTarget,
                     kCases[fewest].points, kCases[most].points, growth);
        if (medianOf ("listReadingCost", judged, &Figures::ratio) > 0.0)
            std::printf ("of it, what no plug-in is without: reading the host's lists through their interfaces, "
                         "%.2f ns per point (ratio %.4f)\n",
                         extraNanosecondsPerBlock (judged, "listReadingCost") / kPointCostCase,
                         medianOf ("listReadingCost", judged, &Figures::ratio));
    }
    std::printf ("plugin/direct: the median of the interleaved rounds' time ratios (processCost); fastest\n"
                 "rounds: the ratio of each path's fastest round; floor: the same median for two direct\n"
                 "paths (directAgainstDirect), what the machine makes of no cost at all; inst: instances\n"
                 "on one thread, in turn; direct ns/block: per block and instance; extra: the plug-in's\n"
                 "time beyond the direct path's, (plugin/direct - 1) * direct ns/block, and that per\n"
                 "point; scan: the plug-in's check for samples that are not numbers (outputScan), and\n"
                 "its share of the direct path's time per block. 0: not run.\n");
}

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks ();
    printSummary ();
    benchmark::Shutdown ();
    return anyFailed ? 1 : 0;
}
