// The units the hostile tests put behind the plug-in: a well-behaved fake
// with per-channel control parameters (so that the MIDI mapping has unit
// parameters to name), the installed reference instrument, or none at all.
#pragma once

#include "fakeunits/fakeunitconfig.h"
#include "fakeunits/fakeunitregistration.h"
#include "support/pluginhost.h"

#include <memory>
#include <ostream>

namespace Pelmora::HostileTests {

enum class UnitKind
{
    Fake,      // a fake unit, whose renders and events are recorded
    Reference, // the reference instrument from the unit folder
    Missing,   // a unit that fails to load: the instance has none
};

const char* unitKindName (UnitKind kind);
void PrintTo (UnitKind kind, std::ostream* out);

// A fake with a full state and channel-control parameters: modulation and
// pitch bend on a few channels, with the ranges a real instrument gives them.
FakeUnits::FakeUnitConfig channelControlFake ();

// Registers what the kind needs before an instance is made (nothing for the
// reference instrument, which the registry finds installed).
std::unique_ptr<FakeUnits::FakeUnitRegistration> registerUnit (
    UnitKind kind, FakeUnits::FakeUnitConfig config = channelControlFake ());

// True when a sanitizer instruments this build; such builds run fewer
// rounds of the long tests.
constexpr bool kSanitizedBuild =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// Both plug-in classes, for INSTANTIATE_TEST_SUITE_P.
inline const std::vector<Pelmora::Test::PluginClass>& pluginClasses ()
{
    return Pelmora::Test::expectedPluginClasses ();
}

} // namespace Pelmora::HostileTests
