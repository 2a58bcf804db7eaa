// Bus formats and bus arrays of an AUAudioUnit.
#include "recordingunit.h"

#include <gtest/gtest.h>

namespace Pelmora::platform::tests {
namespace {

// Tests which formats an audio unit's bus accepts and how a bus array answers for its contents.
// The bus tests build a RecordingUnit, take its first output bus and try formats on it: a refusal
// must give an error, where one is asked for, and leave the format as it was. Acceptance depends
// on the kind of format, on the bus's channel range and on whether the unit has render resources
// allocated. The array tests cover counts, indices out of range and null entries.
StrongRef<AVAudioFormat> standardFormat (AVAudioChannelCount channels, double rate = kTestSampleRate)
{
    return AVAudioFormat::initStandardFormatWithSampleRate (rate, channels);
}

// The bus is not retained here. A caller that needs it beyond the unit's life has to take its own
// reference, as BusOutlivingItsUnitStillTakesFormats does.
AUAudioUnitBus* firstOutputBus (const StrongRef<RecordingUnit>& unit)
{
    return unit->outputBusses ()->objectAtIndexedSubscript (0);
}

TEST (AUAudioUnitBus, TakesStandardFormatsWithinItsChannelRangeOnly)
{
    // The accepted rows change the rate as well as the channels. The refused ones are too many
    // channels, interleaved samples, integer samples and no format at all.
    const struct
    {
        StrongRef<AVAudioFormat> format;
        bool taken;
    } cases[] = {
        {standardFormat (1, 44100.0), true},
        {standardFormat (2, 96000.0), true},
        {standardFormat (3), false},
        {standardFormat (8), false},
        {AVAudioFormat::initWithCommonFormat (AVAudioPCMFormatFloat32, kTestSampleRate, 2, true), false},
        {AVAudioFormat::initWithCommonFormat (AVAudioPCMFormatInt16, kTestSampleRate, 2, false), false},
        {nullptr, false},
    };
    for (const auto& c : cases)
    {
        // A new unit for each row, so a format accepted earlier cannot influence the next answer.
        const auto unit = RecordingUnit::make ();
        AUAudioUnitBus* bus = firstOutputBus (unit);
        // Taken before the attempt, to show that a refused format leaves the old one in place.
        const auto before = bus->format ();
        SCOPED_TRACE (testing::Message () << "channels " << (c.format ? c.format->channelCount () : 0u)
                                          << ", standard " << (c.format && c.format->isStandard ()));
        StrongRef<NSError> error;
        EXPECT_EQ (bus->setFormat (c.format.get (), &error), c.taken);
        if (c.taken)
        {
            EXPECT_FALSE (error);
            EXPECT_TRUE (bus->format ()->isEqual (*c.format));
        }
        else
        {
            // Fatal, because the next lines read the error.
            ASSERT_TRUE (error);
            EXPECT_EQ (error->code (), kAudioUnitErr_FormatNotSupported);
            EXPECT_GT (error->localizedDescription ()->length (), 0u);
            EXPECT_TRUE (bus->format ()->isEqual (*before));
        }
    }
}

TEST (AUAudioUnitBus, SupportedChannelRangeCanBeWidened)
{
    const auto unit = RecordingUnit::make ();
    AUAudioUnitBus* bus = firstOutputBus (unit);
    // Six channels are refused at first, which proves that the wider range below is what lets them
    // in.
    EXPECT_FALSE (bus->setFormat (standardFormat (6).get (), nullptr));
    // Sets both ends of the range: 2 to 6 admits six channels and at the same time shuts out mono,
    // which the default range takes.
    bus->setSupportedChannelCounts (2, 6);
    EXPECT_TRUE (bus->setFormat (standardFormat (6).get (), nullptr));
    EXPECT_FALSE (bus->setFormat (standardFormat (1).get (), nullptr));
    // The refused mono format must not have disturbed the six channels set before it.
    EXPECT_EQ (bus->format ()->channelCount (), 6u);
}

TEST (AUAudioUnitBus, FormatIsFixedWhileRenderResourcesAreAllocated)
{
    const auto unit = RecordingUnit::make ();
    AUAudioUnitBus* bus = firstOutputBus (unit);
    // From here on the unit may be rendering with buffers laid out for the current format, so a
    // change has to wait for deallocation.
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));

    StrongRef<NSError> error;
    EXPECT_FALSE (bus->setFormat (standardFormat (1).get (), &error));
    ASSERT_TRUE (error);
    EXPECT_EQ (error->code (), kAudioUnitErr_FormatNotSupported);
    // Still the two channels the unit was made with.
    EXPECT_EQ (bus->format ()->channelCount (), 2u);

    unit->deallocateRenderResources ();
    EXPECT_TRUE (bus->setFormat (standardFormat (1).get (), nullptr));
    EXPECT_EQ (bus->format ()->channelCount (), 1u);
}

TEST (AUAudioUnitBus, BusOutlivingItsUnitStillTakesFormats)
{
    StrongRef<AUAudioUnitBus> bus;
    {
        const auto unit = RecordingUnit::make ();
        // The unit goes away while its resources are allocated. The bus must neither stay locked
        // for good nor ask a unit that no longer exists.
        ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
        bus = StrongRef<AUAudioUnitBus>::retain (firstOutputBus (unit));
    }
    EXPECT_TRUE (bus->setFormat (standardFormat (1).get (), nullptr));
}

TEST (AUAudioUnitBus, MadeOnlyFromAStandardFormat)
{
    StrongRef<NSError> error;
    EXPECT_FALSE (AUAudioUnitBus::initWithFormat (
        AVAudioFormat::initWithCommonFormat (AVAudioPCMFormatFloat32, kTestSampleRate, 2, true).get (), &error));
    ASSERT_TRUE (error);
    EXPECT_EQ (error->code (), kAudioUnitErr_FormatNotSupported);
    // A missing format is refused even when there is nowhere to put the error.
    EXPECT_FALSE (AUAudioUnitBus::initWithFormat (nullptr, nullptr));

    // A bus always takes the channel count it was made with.
    const auto wide = AUAudioUnitBus::initWithFormat (standardFormat (12).get (), nullptr);
    ASSERT_TRUE (wide);
    // Twelve channels lie far beyond the default range, which already refuses three. Changing only
    // the rate must work nevertheless.
    EXPECT_TRUE (wide->setFormat (standardFormat (12, 44100.0).get (), nullptr));
}

TEST (AUAudioUnitBusArray, CountsItsBussesAndAnswersNullOutOfRange)
{
    // The second option asks for an input bus; units made without options have none.
    const auto withInput = RecordingUnit::make ({kRecordingInstrument, true});
    EXPECT_EQ (withInput->inputBusses ()->count (), 1u);
    EXPECT_EQ (withInput->outputBusses ()->count (), 1u);
    EXPECT_NE (withInput->inputBusses ()->objectAtIndexedSubscript (0), nullptr);
    // With one bus, index 1 is the first invalid one and has to give null, not read past the end.
    EXPECT_EQ (withInput->inputBusses ()->objectAtIndexedSubscript (1), nullptr);
    EXPECT_EQ (withInput->outputBusses ()->objectAtIndexedSubscript (7), nullptr);

    const auto withoutInput = RecordingUnit::make ();
    // Without inputs the array is empty but still there, so callers can ask for its count without
    // a null check.
    ASSERT_TRUE (withoutInput->inputBusses ());
    EXPECT_EQ (withoutInput->inputBusses ()->count (), 0u);
    EXPECT_EQ (withoutInput->inputBusses ()->objectAtIndexedSubscript (0), nullptr);
}

TEST (AUAudioUnitBusArray, LeavesOutNullBusses)
{
    auto bus = AUAudioUnitBus::initWithFormat (standardFormat (2).get (), nullptr);
    // Nulls on both sides of the bus show that the rest closes up: the bus given second ends at
    // index 0.
    const auto array = AUAudioUnitBusArray::initWithAudioUnit (nullptr, {nullptr, bus, nullptr});
    EXPECT_EQ (array->count (), 1u);
    EXPECT_EQ (array->objectAtIndexedSubscript (0), bus.get ());
}

} // namespace
} // namespace Pelmora::platform::tests
