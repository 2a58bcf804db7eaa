/*
 * Asks a plug-in's component, controller and MIDI mapping what a host asks, and returns the
 * answers as plain vectors that a test can compare. The readers walk the counts the plug-in
 * reports and add a test failure when a listed parameter or bus has no info. State travels as
 * bytes: savedState copies out what getState wrote, and the two restore functions wrap such bytes
 * in a new stream, so one saved vector can go to both component and controller.
 */
#include "support/hostreads.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <string>

namespace Pelmora::Test {

using namespace Steinberg;

namespace {

constexpr int16 kMidiChannelCount = 16;

std::string busName (const Vst::BusInfo& info)
{
    std::string name;
    // Bus names are zero-terminated UTF-16. The cast narrows each unit to one char, which is
    // enough for the ASCII names that matchesPelmoraBuses compares.
    for (const Vst::TChar* unit = info.name; *unit; ++unit)
        name.push_back (char (*unit));
    return name;
}

std::vector<uint8_t> streamBytes (MemoryStream& stream)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (stream.getData ());
    // The bytes are copied because the stream frees its memory with its last reference.
    return std::vector<uint8_t> (bytes, bytes + stream.getSize ());
}

IPtr<MemoryStream> streamOf (const std::vector<uint8_t>& bytes)
{
    auto stream = owned (new MemoryStream);
    int32 written = 0;
    // An empty vector may have a null data pointer, so nothing is written and the plug-in gets an
    // empty stream.
    if (!bytes.empty ())
        stream->write (const_cast<uint8_t*> (bytes.data ()), int32 (bytes.size ()), &written);
    // Writing leaves the position at the end. Without the rewind the plug-in would find nothing to
    // read.
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

} // namespace

std::vector<Vst::ParamID> parameterIds (Vst::IEditController& controller)
{
    std::vector<Vst::ParamID> ids;
    const int32 count = controller.getParameterCount ();
    for (int32 index = 0; index < count; ++index)
    {
        Vst::ParameterInfo info {};
        // A failed index is left out and the loop goes on, so after a failure the positions in the
        // result no longer match the parameter indices.
        if (controller.getParameterInfo (index, info) == kResultOk)
            ids.push_back (info.id);
        else
            ADD_FAILURE () << "no info for parameter " << index << " of " << count;
    }
    return ids;
}

std::vector<ControllerAssignment> controllerAssignments (Vst::IMidiMapping& mapping)
{
    std::vector<ControllerAssignment> assignments;
    for (int16 channel = 0; channel < kMidiChannelCount; ++channel)
    {
        // The range goes past controller 127, so aftertouch and pitch bend, which VST 3 numbers
        // after the MIDI controllers, are asked for too.
        for (Vst::CtrlNumber number = 0; number < Vst::kCountCtrlNumber; ++number)
        {
            Vst::ParamID id = 0;
            // Any other answer means that the controller is unassigned, which is no test failure.
            if (mapping.getMidiControllerAssignment (0, channel, number, id) == kResultTrue)
                assignments.push_back ({channel, number, id});
        }
    }
    return assignments;
}

BusScan scanBuses (Vst::IComponent& component)
{
    BusScan scan;
    // The loop order fixes where each bus lands in the list, and matchesPelmoraBuses depends on
    // it: without audio inputs, the audio output comes first and the event input follows.
    for (Vst::MediaType type : {Vst::kAudio, Vst::kEvent})
    {
        for (Vst::BusDirection direction : {Vst::kInput, Vst::kOutput})
        {
            const int32 count = component.getBusCount (type, direction);
            for (int32 index = 0; index < count; ++index)
            {
                Vst::BusInfo info {};
                // The expectation does not stop the scan, and the entry is added even on failure,
                // so the list stays as long as the reported counts.
                EXPECT_EQ (component.getBusInfo (type, direction, index, info), kResultOk);
                scan.buses.push_back (info);
            }
        }
    }
    return scan;
}

bool BusScan::matchesPelmoraBuses () const
{
    if (buses.size () != 2)
        return false;
    const Vst::BusInfo& audio = buses[0];
    const Vst::BusInfo& events = buses[1];
    return audio.mediaType == Vst::kAudio && audio.direction == Vst::kOutput && audio.channelCount == 2 &&
           busName (audio) == "Stereo Out" && events.mediaType == Vst::kEvent && events.direction == Vst::kInput &&
           events.channelCount == 1 && busName (events) == "Event In";
}

Vst::ProcessSetup processSetup (int32 maxSamplesPerBlock, double sampleRate, int32 processMode, int32 sampleSize)
{
    Vst::ProcessSetup setup {};
    setup.processMode = processMode;
    setup.symbolicSampleSize = sampleSize;
    setup.maxSamplesPerBlock = maxSamplesPerBlock;
    setup.sampleRate = sampleRate;
    return setup;
}

std::vector<uint8_t> savedState (Vst::IComponent& component)
{
    auto stream = owned (new MemoryStream);
    const tresult result = component.getState (stream);
    EXPECT_EQ (result, kResultOk) << "getState";
    if (result != kResultOk)
        return {};
    return streamBytes (*stream);
}

tresult restoreComponentState (Vst::IComponent& component, const std::vector<uint8_t>& bytes)
{
    // The temporary stream holds its reference until setState returns.
    return component.setState (streamOf (bytes));
}

tresult restoreControllerState (Vst::IEditController& controller, const std::vector<uint8_t>& bytes)
{
    return controller.setComponentState (streamOf (bytes));
}

} // namespace Pelmora::Test
