// Writes the state fuzzer's seed corpus: real saved states, each the stream
// that getState of the built bundle writes, for fake units holding states of
// several shapes and for the reference instrument.
//
//     state_fuzz_seeds OUTPUT_FOLDER
#include "fakeunits/fakeunitregistration.h"
#include "platform/propertylist.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using platform::PropertyList;

// Loads the bundle once and turns each entry of seeds into one .state file. For every entry
// writeSeed registers a fake unit if the entry has a state, creates and initializes the component,
// saves it into memory, terminates it and writes the bytes out. A failed entry does not stop the
// others, but it makes the exit code 1.
constexpr char kPlainClassID[] = "A3AA8E0D254C4984BC440E8D565B5B68";

struct Seed
{
    // Becomes the file name, as in nested.state, so two seeds of one name would overwrite each
    // other.
    const char* name;
    PropertyList state; // null: no fake, the installed reference instrument
};

// The shapes run from an empty dictionary, over one with six kinds of value, to dictionaries
// inside an array inside a dictionary.
std::vector<Seed> seeds ()
{
    PropertyList everyKind = PropertyList::dictionary ();
    everyKind.set ("presetName", PropertyList::string ("Seed \xE2\x99\xAA"));
    everyKind.set ("gain", PropertyList::real (0.75));
    everyKind.set ("voices", PropertyList::integer (-8));
    everyKind.set ("legato", PropertyList::boolean (true));
    everyKind.set ("table", PropertyList::data (std::vector<uint8_t> {0, 1, 254, 255}));
    everyKind.set ("saved", PropertyList::date (7.0e8));

    PropertyList nested = PropertyList::dictionary ();
    PropertyList layers = PropertyList::array ();
    for (int i = 0; i < 3; ++i)
    {
        PropertyList layer = PropertyList::dictionary ();
        // Gives 0, 0.25 and 0.5 for i = 0, 1 and 2.
        layer.set ("level", PropertyList::real (0.25 * i));
        layer.set ("name", PropertyList::string ("layer " + std::to_string (i)));
        layers.append (layer);
    }
    nested.set ("layers", layers);
    nested.set ("shared", everyKind);

    return {
        {"empty-dictionary", PropertyList::dictionary ()},
        {"every-kind", everyKind},
        {"nested", nested},
        {"reference-instrument", {}},
    };
}

std::unique_ptr<Pelmora::FakeUnits::FakeUnitRegistration> registrationFor (const Seed& seed)
{
    if (seed.state.isNull ())
        return nullptr;
    Pelmora::FakeUnits::FakeUnitConfig config;
    config.fullState = seed.state;
    return std::make_unique<Pelmora::FakeUnits::FakeUnitRegistration> (config);
}

bool writeSeed (const VST3::Hosting::Module& module, const Seed& seed, const std::filesystem::path& folder)
{
    // Declared first and so destroyed last: the registration object lives until the component
    // pointer is gone.
    const auto registration = registrationFor (seed);
    // Has to outlive the component, which is handed its address in initialize.
    Vst::HostApplication host;
    IPtr<Vst::IComponent> component =
        module.getFactory ().createInstance<Vst::IComponent> (*VST3::UID::fromString (std::string (kPlainClassID)));
    if (!component || component->initialize (&host) != kResultOk)
        return false;
    MemoryStream stream;
    // The fuzz target takes the first four bytes as a length field, so a stream of 4 bytes or
    // fewer carries no state and counts as failed.
    const bool saved = component->getState (&stream) == kResultOk && stream.getSize () > 4;
    // Runs before the check of saved, so an initialized component is terminated when saving failed
    // too.
    component->terminate ();
    if (!saved)
        return false;
    std::ofstream file (folder / (std::string (seed.name) + ".state"), std::ios::binary);
    file.write (stream.getData (), std::streamsize (stream.getSize ()));
    return bool (file);
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: state_fuzz_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    std::string error;
    const auto module = VST3::Hosting::Module::create (PELMORA_BUNDLE_PATH, error);
    if (!module)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", PELMORA_BUNDLE_PATH, error.c_str ());
        return 1;
    }
    const std::filesystem::path folder (argv[1]);
    // An existing folder is fine; a missing one is made together with its parents.
    std::filesystem::create_directories (folder);
    int failures = 0;
    for (const Seed& seed : seeds ())
        if (!writeSeed (*module, seed, folder))
        {
            std::fprintf (stderr, "no saved state for seed %s\n", seed.name);
            ++failures;
        }
    return failures == 0 ? 0 : 1;
}
