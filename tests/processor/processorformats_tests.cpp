// The bus arrangements and sample sizes an initialized instance accepts:
// no inputs and one stereo output, 32-bit samples.

#include "support/plugininstance.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Steinberg;
using Pelmora::Test::PluginClass;
using Pelmora::Test::PluginInstance;
namespace SpeakerArr = Vst::SpeakerArr;

// Checks the format negotiation of each plug-in class against two tables of requests and expected
// answers. The fixture initializes an instance and takes its IAudioProcessor, which the tests then
// call directly. After each arrangement request the output bus is read back, so a refusal that
// still altered the bus would show up.
struct ArrangementCase
{
    const char* what;
    std::vector<Vst::SpeakerArrangement> inputs;
    std::vector<Vst::SpeakerArrangement> outputs;
    tresult answer;
};

const ArrangementCase kArrangementCases[] = {
    {"no inputs, one stereo output", {}, {SpeakerArr::kStereo}, kResultTrue},
    {"no inputs, one mono output", {}, {SpeakerArr::kMono}, kResultFalse},
    {"no inputs, one 5.1 output", {}, {SpeakerArr::k51}, kResultFalse},
    {"no inputs, no outputs", {}, {}, kResultFalse},
    {"no inputs, two stereo outputs", {}, {SpeakerArr::kStereo, SpeakerArr::kStereo}, kResultFalse},
    {"one stereo input, one stereo output", {SpeakerArr::kStereo}, {SpeakerArr::kStereo}, kResultFalse},
    {"one mono input, one stereo output", {SpeakerArr::kMono}, {SpeakerArr::kStereo}, kResultFalse},
    {"an empty input, one stereo output", {SpeakerArr::kEmpty}, {SpeakerArr::kStereo}, kResultFalse},
};

struct SampleSizeCase
{
    const char* what;
    int32 symbolicSampleSize;
    tresult answer;
};

// The values are 0 and 1 for the two named sizes, so 2 and -1 lie just outside them on either
// side.
const SampleSizeCase kSampleSizeCases[] = {
    {"32-bit", Vst::kSample32, kResultTrue},
    {"64-bit", Vst::kSample64, kResultFalse},
    {"unknown size 2", 2, kResultFalse},
    {"unknown size -1", -1, kResultFalse},
};

class ProcessorFormats : public ::testing::TestWithParam<PluginClass>
{
protected:
    void SetUp () override
    {
        // A failed assertion here makes GoogleTest skip the test body, so the tests use processor
        // without checking it.
        ASSERT_NE (instance.component (), nullptr);
        ASSERT_EQ (instance.initialize (), kResultOk);
        processor = instance.query<Vst::IAudioProcessor> ();
        ASSERT_TRUE (processor);
    }

    Vst::SpeakerArrangement outputArrangement ()
    {
        // Starts at 0, which is not stereo, so a call that fails without writing cannot pass as a
        // stereo bus. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        Vst::SpeakerArrangement arrangement = 0;
        EXPECT_EQ (processor->getBusArrangement (Vst::kOutput, 0, arrangement), kResultTrue);
        return arrangement;
    }

    // Declared before processor so that it is destroyed after it: the interface reference goes
    // first, then the instance.
    PluginInstance instance {GetParam ()};
    IPtr<Vst::IAudioProcessor> processor;
};

TEST_P (ProcessorFormats, AcceptsOnlyNoInputsAndOneStereoOutput)
{
    // Copies each case, since the table is const and setBusArrangements takes pointers to
    // non-const arrangements.
    for (auto arrangementCase : kArrangementCases)
    {
        // An empty list goes in as a null pointer with count 0. For the first case that is
        // (nullptr, 0, pointer to kStereo, 1).
        auto& inputs = arrangementCase.inputs;
        auto& outputs = arrangementCase.outputs;
        EXPECT_EQ (processor->setBusArrangements (inputs.empty () ? nullptr : inputs.data (),
                                                  static_cast<int32> (inputs.size ()),
                                                  outputs.empty () ? nullptr : outputs.data (),
                                                  static_cast<int32> (outputs.size ())),
                   arrangementCase.answer)
            << arrangementCase.what;
        // A refused arrangement changes nothing; the accepted one is stereo.
        EXPECT_EQ (outputArrangement (), SpeakerArr::kStereo) << arrangementCase.what;
    }
}

TEST_P (ProcessorFormats, ProcessesOnly32BitSamples)
{
    for (const auto& sampleSizeCase : kSampleSizeCases)
        EXPECT_EQ (processor->canProcessSampleSize (sampleSizeCase.symbolicSampleSize), sampleSizeCase.answer)
            << sampleSizeCase.what;
}

TEST_P (ProcessorFormats, SetupProcessingRefuses64BitSamples)
{
    // Only the sample size is one the processor refuses; the mode, 512 frames and 48 kHz are
    // ordinary. This covers a host that goes straight to setup without asking
    // canProcessSampleSize.
    Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample64, 512, 48000.};
    EXPECT_EQ (processor->setupProcessing (setup), kResultFalse);
}

// The empty first argument leaves the suite name without a prefix; the class's own test name tells
// the runs apart.
INSTANTIATE_TEST_SUITE_P (, ProcessorFormats, ::testing::ValuesIn (Pelmora::Test::expectedPluginClasses ()),
                          [] (const auto& paramInfo) { return Pelmora::Test::pluginClassTestName (paramInfo.param); });

} // namespace
