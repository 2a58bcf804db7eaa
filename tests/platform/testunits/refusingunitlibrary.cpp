// An installed unit library for the registry tests: it registers one
// component whose factory refuses with an error naming this build of the
// library, so a test can tell which of several copies answered.
#include "platform/audiocomponent.h"

#ifndef PELMORA_TEST_UNIT_ANSWER
#error "PELMORA_TEST_UNIT_ANSWER names this copy of the library"
#endif

namespace {

constexpr platform::AudioComponentDescription kRefusingUnit {platform::fourCharCode ("aumu"),
                                                             platform::fourCharCode ("rfSe"),
                                                             platform::fourCharCode ("pLmT"), 0, 0};
constexpr platform::NSInteger kRefusalCode = 4321;

} // namespace

extern "C" __attribute__ ((visibility ("default"))) void AudioComponentRegisterUnits (
    platform::AudioComponentRegistry* registry)
{
    registry->registerComponent (kRefusingUnit, "Pelmora test: refusing unit", 1,
                                 [] (const platform::AudioComponentDescription&,
                                     platform::StrongRef<platform::NSError>* outError) {
                                     if (outError)
                                         *outError = platform::NSError::errorWithDomain (
                                             "PelmoraTestUnit", kRefusalCode, PELMORA_TEST_UNIT_ANSWER);
                                     return platform::StrongRef<platform::AUAudioUnit> ();
                                 });
}
