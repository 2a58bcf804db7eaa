// The reference unit as the registry installs it: found in the build tree
// without any setting, its identity, buses and formats, the call orders it
// tolerates and its parameter tree.
#include "unittestsupport.h"

#include "unit/componentinfo.h"

#include "engine/parametertable.h"
#include "engine/presets.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string>

#ifndef PELMORA_UNIT_OUTPUT_DIR
#error "PELMORA_UNIT_OUTPUT_DIR names the build tree's unit folder"
#endif

namespace Pelmora::reference {
namespace {

using namespace platform;
using namespace test;

// Resolves links and relative parts so that two spellings of one file compare equal. If the path
// can't be resolved, it comes back unchanged.
std::string realPath (const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath (path.c_str (), resolved) ? std::string (resolved) : path;
}

// The file the object's class comes from: the library holding its vtable.
std::string libraryOf (const Object& object)
{
    Dl_info info {};
    // Relies on the common C++ ABI in which a polymorphic object starts with the pointer to its
    // vtable. The vtable of the most derived class lies in the library that defines it, so its
    // address leads dladdr to that file.
    const void* vtable = *reinterpret_cast<void* const*> (&object);
    // dladdr returns 0 on failure. The empty string returned then can't match the expected library
    // path, so the test fails instead of reading a null name.
    return dladdr (vtable, &info) && info.dli_fname ? realPath (info.dli_fname) : std::string ();
}

TEST (ReferenceUnitLoading, TheRegistryFindsItInTheBuildTreeWithoutSettings)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    // The macro must expand to a string literal, because it is joined to the file name by literal
    // concatenation.
    EXPECT_EQ (libraryOf (*unit), realPath (PELMORA_UNIT_OUTPUT_DIR "/PelmoraReference.so"));
    // The major version sits in the upper 16 bits, followed by one byte each for the minor and
    // patch numbers, so this is 1.2.0.
    EXPECT_EQ (unit->componentVersion (), 0x00010200u);
    const AudioComponentDescription& description = unit->componentDescription ();
    EXPECT_EQ (description.componentType, fourCharCode ("aumu"));
    EXPECT_EQ (description.componentSubType, fourCharCode ("ymFM"));
    EXPECT_EQ (description.componentManufacturer, fourCharCode ("vLMx"));
}

TEST (ReferenceUnitLoading, FoundByAnOpenDescriptionItStillNamesItselfAndTakesMIDI)
{
    // Zero fields act as wildcards, so only the manufacturer is matched. The unit must then report
    // its own type and subtype instead of echoing the zeros it was asked with.
    const AudioComponentDescription open {0, 0, fourCharCode ("vLMx"), 0, 0};
    StrongRef<NSError> error;
    StrongRef<AUAudioUnit> unit =
        AUAudioUnit::initWithComponentDescription (open, kAudioComponentInstantiation_LoadInProcess, &error);
    ASSERT_TRUE (unit);
    EXPECT_EQ (unit->componentDescription ().componentType, fourCharCode ("aumu"));
    EXPECT_EQ (unit->componentDescription ().componentSubType, fourCharCode ("ymFM"));
    EXPECT_TRUE (unit->scheduleMIDIEventBlock ());
}

TEST (ReferenceUnitLoading, AnInstrumentWithOneStereoOutputBus)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    EXPECT_EQ (unit->inputBusses ()->count (), 0u);
    ASSERT_EQ (unit->outputBusses ()->count (), 1u);
    const StrongRef<AVAudioFormat> format = unit->outputBusses ()->objectAtIndexedSubscript (0)->format ();
    ASSERT_TRUE (format);
    // A standard format is 32-bit float with a separate buffer for each channel, the layout the
    // render tests hand over.
    EXPECT_TRUE (format->isStandard ());
    EXPECT_EQ (format->channelCount (), 2u);
}

TEST (ReferenceUnitLoading, TheOutputBusTakesOnlyFormatsTheUnitRenders)
{
    struct Case
    {
        const char* name;
        StrongRef<AVAudioFormat> format;
        bool taken;
    };
    // Each refused row departs from a format the unit renders in one respect: the channel count,
    // the interleaving, the sample type, or having no format at all. The rate plays no part here;
    // it is tested at allocation.
    const Case cases[] {
        {"mono 44.1 kHz", AVAudioFormat::initStandardFormatWithSampleRate (44100, 1), true},
        {"stereo 96 kHz", AVAudioFormat::initStandardFormatWithSampleRate (96000, 2), true},
        {"three channels", AVAudioFormat::initStandardFormatWithSampleRate (48000, 3), false},
        {"interleaved", AVAudioFormat::initWithCommonFormat (AVAudioPCMFormatFloat32, 48000, 2, true), false},
        {"16-bit", AVAudioFormat::initWithCommonFormat (AVAudioPCMFormatInt16, 48000, 2, false), false},
        {"none", nullptr, false},
    };
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    AUAudioUnitBus* bus = unit->outputBusses ()->objectAtIndexedSubscript (0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared inside the loop so that an error from one refused format can't be mistaken for
        // the next one's.
        StrongRef<NSError> error;
        EXPECT_EQ (bus->setFormat (c.format.get (), &error), c.taken);
        EXPECT_EQ (bool (error), !c.taken);
        // Besides limiting the check to accepted formats, this keeps the row without a format from
        // being dereferenced.
        if (c.taken)
        {
            EXPECT_TRUE (bus->format ()->isEqual (*c.format));
        }
    }
}

TEST (ReferenceUnitLoading, EveryCallOrderIsTolerated)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    // Fetched once, before anything is allocated, and used to the end. The block therefore has to
    // follow the unit's current state on each call and not the state at the time it was handed
    // out.
    AURenderBlock render = unit->renderBlock ();
    // Filled with 1 so that samples the unit leaves alone can be told from the silence it writes.
    std::vector<float> left (kUnitBlockSize, 1.f), right (kUnitBlockSize, 1.f);
    BufferList buffers (2);
    auto renderOnce = [&] (AUAudioFrameCount frames) {
        // One channel per buffer, and four bytes per frame because the samples are floats.
        buffers[0] = {1, frames * 4, left.data ()};
        buffers[1] = {1, frames * 4, right.data ()};
        AudioTimeStamp time {};
        // Only the sample time is marked valid, and it is 0 on every call, so the unit must manage
        // without a host time or an advancing timeline.
        time.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        return render (&flags, &time, frames, 0, buffers.get (), nullptr);
    };

    EXPECT_EQ (renderOnce (kUnitBlockSize), kAudioUnitErr_Uninitialized);
    EXPECT_EQ (left[0], 1.f) << "a refused render writes nothing";
    // Deallocating before any allocation, and doing so twice, must do no harm: the allocation that
    // follows still has to succeed.
    unit->deallocateRenderResources ();
    unit->deallocateRenderResources ();

    // Set before allocating, this becomes the limit that the render of one frame more is measured
    // against below.
    unit->setMaximumFramesToRender (kUnitBlockSize);
    StrongRef<NSError> error;
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (&error));
    EXPECT_FALSE (unit->outputBusses ()->objectAtIndexedSubscript (0)->setFormat (
        AVAudioFormat::initStandardFormatWithSampleRate (44100, 1).get (), &error))
        << "no format change while allocated";
    EXPECT_EQ (renderOnce (kUnitBlockSize), noErr);
    EXPECT_EQ (left[0], 0.f) << "silence without notes";
    // The vectors hold exactly kUnitBlockSize samples, so the unit has to refuse the extra frame
    // before it writes anything.
    EXPECT_EQ (renderOnce (kUnitBlockSize + 1), kAudioUnitErr_TooManyFramesToProcess);
    // Zero frames is a valid request and not an error.
    EXPECT_EQ (renderOnce (0), noErr);

    unit->deallocateRenderResources ();
    unit->deallocateRenderResources ();
    // The block must go back to refusing once the resources are gone, just as it did before the
    // first allocation.
    EXPECT_EQ (renderOnce (kUnitBlockSize), kAudioUnitErr_Uninitialized);

    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (&error));
    EXPECT_EQ (renderOnce (kUnitBlockSize), noErr);
    // A second allocation without a deallocation in between must succeed and leave the unit able
    // to render.
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (&error)) << "allocating again while allocated";
    EXPECT_EQ (renderOnce (kUnitBlockSize), noErr);
    // Destroyed while allocated, with the render block still held here.
    unit.reset ();
    // The block outlives its unit, so it has to notice that the unit is gone and return the same
    // error as for an unallocated one.
    EXPECT_EQ (renderOnce (kUnitBlockSize), kAudioUnitErr_Uninitialized);
}

TEST (ReferenceUnitLoading, AllocationRefusesRatesTheEngineDoesNotRender)
{
    // 4000 and 1536000 are half and double the outermost accepted rates. The exact limits in
    // between are not pinned down by this test.
    const std::pair<double, bool> rates[] {
        {4000.0, false}, {8000.0, true}, {44100.0, true}, {768000.0, true}, {1536000.0, false}};
    for (const auto& [rate, allocated] : rates)
    {
        SCOPED_TRACE (rate);
        // Each rate gets its own unit, because an allocated one refuses a change of format and the
        // next rate could not be set.
        StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
        ASSERT_TRUE (unit);
        // The bus takes every one of these rates, even those the engine can't render. The refusal
        // comes only from the allocation below, so a failure here would mean the check had moved.
        ASSERT_TRUE (unit->outputBusses ()->objectAtIndexedSubscript (0)->setFormat (
            AVAudioFormat::initStandardFormatWithSampleRate (rate, 2).get (), nullptr));
        StrongRef<NSError> error;
        EXPECT_EQ (unit->allocateRenderResourcesAndReturnError (&error), allocated);
        // The flag has to agree with the return value: a refused allocation must not leave the
        // unit marked as allocated.
        EXPECT_EQ (unit->renderResourcesAllocated (), allocated);
        EXPECT_EQ (bool (error), !allocated);
    }
}

TEST (ReferenceUnitLoading, TheTreeListsTheEngineParametersInTableOrder)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    StrongRef<NSArray> all = unit->parameterTree ()->allParameters ();
    // Stops the test on a wrong count, since the loop below indexes the tree and the table side by
    // side.
    ASSERT_EQ (all->count (), static_cast<NSUInteger> (kParameterCount));
    for (int i = 0; i < kParameterCount; ++i)
    {
        const ParameterDescriptor& expected = kParameterTable[static_cast<size_t> (i)];
        SCOPED_TRACE (identifierOf (expected));
        // The array hands out general objects, so the cast also checks that the entry is a
        // parameter; anything else gives null and ends the test.
        const auto* parameter = dynamic_cast<const AUParameter*> (all->objectAtIndex (static_cast<NSUInteger> (i)));
        ASSERT_TRUE (parameter);
        EXPECT_EQ (parameter->address (), expected.address);
        EXPECT_EQ (parameter->identifier ()->UTF8String (), identifierOf (expected));
        EXPECT_EQ (parameter->displayName ()->UTF8String (),
                   std::string (expected.displayName.c_str (), expected.displayName.size ()));
        EXPECT_EQ (parameter->minValue (), expected.minValue);
        EXPECT_EQ (parameter->maxValue (), expected.maxValue);
        // Nothing has been set on this new unit, so each parameter must still be at its default.
        EXPECT_EQ (parameter->value (), expected.defaultValue);
        // Masks out the one flag under test, so other flags may be set without failing the
        // comparison.
        EXPECT_EQ (parameter->flags () & kAudioUnitParameterFlag_IsWritable, kAudioUnitParameterFlag_IsWritable);
    }
}

TEST (ReferenceUnitLoading, TheTreeGroupsGlobalParametersAndEachChannelsControls)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    const auto& groups = unit->parameterTree ()->children ();
    const char* globalGroups[] {"preset",      "oscillator", "filter", "ampEnvelope",
                                "modEnvelope", "modulation", "output"};
    // The extra one is the channel controls group, which has to come last because it is fetched
    // with back() below.
    ASSERT_EQ (groups.size (), std::size (globalGroups) + 1);
    for (size_t g = 0; g < std::size (globalGroups); ++g)
    {
        ASSERT_TRUE (dynamic_cast<const AUParameterGroup*> (groups[g].get ()));
        EXPECT_STREQ (groups[g]->identifier ()->UTF8String (), globalGroups[g]);
    }

    const auto* channelControls = dynamic_cast<const AUParameterGroup*> (groups.back ().get ());
    ASSERT_TRUE (channelControls);
    EXPECT_STREQ (channelControls->displayName ()->UTF8String (), "Channel Controls");
    ASSERT_EQ (channelControls->children ().size (), static_cast<size_t> (kChannelCount));
    // The slot numbers have gaps: 5, 6 and 8 are not in the tree. The position in the group and
    // the slot therefore differ from the sixth entry on.
    const uint32_t slots[] {0, 1, 2, 3, 4, 7, 9};
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
    {
        SCOPED_TRACE (channel);
        const auto* group = dynamic_cast<const AUParameterGroup*> (channelControls->children ()[channel].get ());
        ASSERT_TRUE (group);
        // Display names count channels from 1, while the addresses below count from 0.
        EXPECT_EQ (group->displayName ()->UTF8String (), "Channel " + std::to_string (channel + 1));
        ASSERT_EQ (group->children ().size (), std::size (slots));
        for (size_t s = 0; s < std::size (slots); ++s)
        {
            const auto* parameter = dynamic_cast<const AUParameter*> (group->children ()[s].get ());
            ASSERT_TRUE (parameter);
            // Each channel takes a block of 0x100 addresses: channel 3 with slot 7 is 0x9000 +
            // 0x300 + 7 = 0x9307. Hosts reach parameters by address, so the numbers are written
            // out here instead of being computed by the code under test.
            EXPECT_EQ (parameter->address (), 0x9000u + channel * 0x100u + slots[s]);
        }
    }
}

TEST (ReferenceUnitLoading, ParametersCarryTheirUnits)
{
    struct Case
    {
        AUParameterAddress address;
        AudioUnitParameterUnit unit;
        const char* unitName;
    };
    // Units without a name of their own, Indexed and Generic, are expected to give an empty string
    // and not null, which EXPECT_STREQ would tell apart.
    const Case cases[] {
        {kPreset, kAudioUnitParameterUnit_Indexed, ""},
        {kCutoff, kAudioUnitParameterUnit_Hertz, "Hz"},
        {kAmpAttack, kAudioUnitParameterUnit_Seconds, "s"},
        {kVolume, kAudioUnitParameterUnit_Decibels, "dB"},
        {kResonance, kAudioUnitParameterUnit_Percent, "%"},
        {kDetune, kAudioUnitParameterUnit_Cents, "cents"},
        {kBendRange, kAudioUnitParameterUnit_RelativeSemiTones, "semitones"},
        {kFilterEnvAmount, kAudioUnitParameterUnit_CustomUnit, "oct"},
        {kFmRatio, kAudioUnitParameterUnit_Generic, ""},
        {channelControlAddress (3, kPitchBendSlot), kAudioUnitParameterUnit_Generic, ""},
    };
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.address);
        const AUParameter& parameter = parameterAt (*unit, c.address);
        EXPECT_EQ (parameter.unit (), c.unit);
        EXPECT_STREQ (parameter.unitName ()->UTF8String (), c.unitName);
    }
    const AUParameter& bend = parameterAt (*unit, channelControlAddress (3, kPitchBendSlot));
    EXPECT_EQ (bend.minValue (), 0.f);
    EXPECT_EQ (bend.maxValue (), 16384.f);
    // The bend rests at 8192, halfway between 0 and 16384, so it has the same travel up and down.
    EXPECT_EQ (bend.value (), 8192.f);

    // The preset names its values; nothing else has value strings.
    const StrongRef<NSArray> presetNames = parameterAt (*unit, kPreset).valueStrings ();
    ASSERT_TRUE (presetNames);
    // Has to match before the loop, which uses one index for both the returned names and
    // kPresetNames.
    ASSERT_EQ (presetNames->count (), static_cast<NSUInteger> (kPresetCount));
    for (int i = 0; i < kPresetCount; ++i)
        EXPECT_STREQ (static_cast<NSString*> (presetNames->objectAtIndex (static_cast<NSUInteger> (i)))->UTF8String (),
                      kPresetNames[static_cast<size_t> (i)]);
    // Goes through the case table again, so only the parameters listed there are checked for
    // having no value strings.
    for (const Case& c : cases)
        if (c.address != kPreset)
        {
            EXPECT_FALSE (parameterAt (*unit, c.address).valueStrings ()) << c.address;
        }
}

} // namespace
} // namespace Pelmora::reference
