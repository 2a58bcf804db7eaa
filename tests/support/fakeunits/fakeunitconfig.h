// What a fake audio unit does: how it loads, what its tree and buses hold,
// how it renders, what state it keeps and how it answers view requests.
// Every field has a default that makes a plain, well-behaved instrument, so
// a test only sets what it is about.
#pragma once

#include "platform/appkit.h"
#include "platform/coreaudiotypes.h"
#include "platform/propertylist.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pelmora::FakeUnits {

// The component the plug-in loads; a fake registered for it wins over the
// installed reference unit (the latest registration wins).
constexpr platform::AudioComponentDescription kPelmoraComponent {
    platform::fourCharCode ("aumu"), platform::fourCharCode ("ymFM"), platform::fourCharCode ("vLMx"), 0, 0};

constexpr uint32_t kVersion1_2_0 = 0x00010200;

enum class Instantiation
{
    Unit,          // a unit, no error
    Error,         // no unit, an error with errorDescription
    ErrorWithUnit, // a unit and an error at once
    Nothing,       // neither unit nor error
    Throw,         // the factory throws (the registry makes that an error)
};

// One parameter of the fake's tree. A missing identifier or display name is
// nil in the tree. With displayNameWithoutUTF8, the display name is a string
// that has no UTF-8 form (its UTF8String is null).
struct FakeParameter
{
    platform::AUParameterAddress address {0};
    std::optional<std::string> identifier;
    std::optional<std::string> displayName;
    platform::AUValue minValue {0.f};
    platform::AUValue maxValue {1.f};
    platform::AUValue value {0.f};
    // How the tree presents the value (generic, no unit name and no value
    // strings unless given).
    uint32_t unit {0};
    std::optional<std::string> unitName {};
    std::vector<std::string> valueStrings {};
    bool displayNameWithoutUTF8 {false};
};

// How a buffer the fake hands to the pull-input block looks.
enum class PullBufferShape
{
    Full,     // storage of maximumFramesToRender frames, byte size for the pulled frames
    NullData, // no storage
    Short,    // storage of maximumFramesToRender frames, byte size shortByteSize
};

struct PullBuffer
{
    PullBufferShape shape {PullBufferShape::Full};
    uint32_t shortByteSize {0};
};

enum class ViewAnswer
{
    AtOnce,                // inside the request, on the requesting thread
    LaterThroughMainQueue, // posted to the main queue
    OnOtherThread,         // from a thread of the unit's own
    Never,                 // the handler is kept until the test answers or drops it
    NoController,          // at once, with nil
    ControllerWithoutView, // at once, with a controller that has no view
    Twice,                 // at once, twice with the same controller (a faulty unit)
};

struct FakeUnitConfig
{
    // Loading.
    platform::AudioComponentDescription description {kPelmoraComponent};
    std::string name {"Pelmora fake unit"};
    uint32_t version {kVersion1_2_0};
    std::chrono::milliseconds loadDelay {0}; // slept on the loading thread
    Instantiation instantiation {Instantiation::Unit};
    std::string errorDescription {"the fake unit declined to load"};

    // Parameters. Without a tree parameterTree is nil. nonParameterPositions
    // places objects that are not parameters into allParameters, at these
    // indexes of the resulting list.
    bool hasTree {true};
    std::vector<FakeParameter> parameters {
        {1, "gain", "Gain", 0.f, 1.f, 0.5f},
        {2, "cutoff", "Cutoff", 20.f, 20000.f, 1000.f},
    };
    std::vector<size_t> nonParameterPositions;
    // parameterTree throws instead of answering (a unit written carelessly).
    bool throwFromParameterTree {false};

    // Buses; each starts with the standard format at 44100 Hz, 2 channels.
    uint32_t inputBusCount {0};
    uint32_t outputBusCount {1};

    // Rendering. Every output buffer with storage is filled with
    // outputLevel * (channel + 1), as far as its byte size allows.
    bool failAllocation {false};
    platform::OSStatus renderStatus {platform::noErr};
    float outputLevel {0.25f};
    // When set, every render pulls its input into these buffers first.
    std::vector<PullBuffer> pullBuffers;
    // Frames pulled beyond the render's frame count (a unit that reads
    // ahead), as far as the storage for maximumFramesToRender goes.
    platform::AUAudioFrameCount pullExtraFrames {0};

    // The state fullState answers until setFullState replaces it.
    platform::PropertyList fullState;
    // fullState throws instead of answering.
    bool throwFromFullState {false};
    // setFullState refuses every state (it throws, as a unit raises) and
    // keeps the one it has.
    bool refuseFullState {false};

    // View requests. Each request that delivers a controller makes a new
    // one, whose view's frame has the preferred size.
    ViewAnswer viewAnswer {ViewAnswer::AtOnce};
    // Slept inside each request before it is answered (a unit that builds
    // its view while the caller waits).
    std::chrono::milliseconds viewRequestDelay {0};
    platform::CGSize preferredContentSize {640.9, 480.5};
};

} // namespace Pelmora::FakeUnits
