// An installed unit library for the registry tests: it registers one
// component whose factory refuses with an error naming this build of the
// library, so a test can tell which of several copies answered.
#include "platform/audiocomponent.h"

#ifndef PELMORA_TEST_UNIT_ANSWER
#error "PELMORA_TEST_UNIT_ANSWER names this copy of the library"
#endif

namespace {

constexpr Pelmora::platform::AudioComponentDescription kRefusingUnit {Pelmora::platform::fourCharCode ("aumu"),
                                                                      Pelmora::platform::fourCharCode ("rfSe"),
                                                                      Pelmora::platform::fourCharCode ("pLmT"), 0, 0};
constexpr Pelmora::platform::NSInteger kRefusalCode = 4321;

} // namespace

extern "C" __attribute__ ((visibility ("default"))) void AudioComponentRegisterUnits (
    Pelmora::platform::AudioComponentRegistry* registry)
{
    registry->registerComponent (kRefusingUnit, "Pelmora test: refusing unit", 1,
                                 [] (const Pelmora::platform::AudioComponentDescription&,
                                     Pelmora::platform::StrongRef<Pelmora::platform::NSError>* outError) {
                                     if (outError)
                                         *outError = Pelmora::platform::NSError::errorWithDomain (
                                             "PelmoraTestUnit", kRefusalCode, PELMORA_TEST_UNIT_ANSWER);
                                     return Pelmora::platform::StrongRef<Pelmora::platform::AUAudioUnit> ();
                                 });
}
