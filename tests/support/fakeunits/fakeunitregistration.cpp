/*
 * Puts a factory into the component registry on construction and takes it out on destruction. For
 * each load the registry asks for, the factory counts the start in the probe, plays out the
 * configured outcome (a unit, an error, both, neither or an exception) and counts the finish.
 * Configuration and probe are held through shared pointers, the configuration as const, so loads
 * on several threads can read it without a lock.
 */
#include "fakeunitregistration.h"

#include "platform/audiocomponent.h"

#include <stdexcept>
#include <thread>

namespace Pelmora::FakeUnits {

using namespace platform;

namespace {

constexpr const char* kFakeErrorDomain = "PelmoraFakeUnits";
constexpr NSInteger kFakeErrorCode = -1;
constexpr const char* kThrownText = "the fake unit threw while being made";

StrongRef<AUAudioUnit> instantiate (const FakeUnitConfig& config, const std::shared_ptr<FakeUnitProbe>& probe,
                                    StrongRef<NSError>* outError)
{
    // The start is already counted here, so a test can see a load that is still sleeping.
    if (config.loadDelay.count () > 0)
        std::this_thread::sleep_for (config.loadDelay);
    // The caller may pass no place for an error; the outcome is then told by the returned unit
    // alone.
    auto error = [&] {
        if (outError)
            *outError = NSError::errorWithDomain (kFakeErrorDomain, kFakeErrorCode, config.errorDescription.c_str ());
    };
    switch (config.instantiation)
    {
        case Instantiation::Unit: return makeObject<FakeUnit> (config, probe);
        case Instantiation::Error: error (); return nullptr;
        case Instantiation::ErrorWithUnit: error (); return makeObject<FakeUnit> (config, probe);
        case Instantiation::Nothing: return nullptr;
        case Instantiation::Throw: throw std::runtime_error (kThrownText);
    }
    // Reached only with a value outside the enumeration; each case above returns or throws.
    return nullptr;
}

} // namespace

FakeUnitRegistration::FakeUnitRegistration (FakeUnitConfig config)
: configuration (std::make_shared<const FakeUnitConfig> (std::move (config)))
, unitProbe (std::make_shared<FakeUnitProbe> ())
{
    // The factory shares the configuration and the probe, so an
    // instantiation still running after unregistration finds both.
    std::shared_ptr<const FakeUnitConfig> sharedConfig = configuration;
    std::shared_ptr<FakeUnitProbe> probe = unitProbe;
    token = AudioComponentRegistry::shared ().registerComponent (
        sharedConfig->description, sharedConfig->name.c_str (), sharedConfig->version,
        [sharedConfig, probe] (const AudioComponentDescription&, StrongRef<NSError>* outError) {
            probe->instantiationStarted ();
            // Counting in a destructor covers the throwing outcome as well as the returns. It runs
            // after the result has been built, so a test woken by the finish count knows that
            // instantiate is done.
            struct Finish
            {
                FakeUnitProbe& probe;
                ~Finish () { probe.instantiationFinished (); }
            } finish {*probe};
            return instantiate (*sharedConfig, probe, outError);
        });
}

FakeUnitRegistration::~FakeUnitRegistration ()
{
    AudioComponentRegistry::shared ().unregisterComponent (token);
}

} // namespace Pelmora::FakeUnits
