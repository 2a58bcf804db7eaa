// Writes the state fuzzer's starting corpus: real saved states, each the stream
// that getState of the built bundle writes, for fake units holding states of
// several shapes and for the reference instrument.
//
//     state_fuzz_seeds OUTPUT_FOLDER
#include "fakeunits/fakeunitregistration.h"
#include "hostinstance.h"
#include "platform/propertylist.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/module.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using Pelmora::platform::PropertyList;

// Produces one file per entry of corpusEntries, all from a single load of the bundle. main passes
// each entry to writeCorpusEntry, which sets up the fake unit through registrationFor, starts a
// HostInstance, takes its saved state into a MemoryStream and, once the instance is released,
// copies the stream to disk. Failures are reported by entry name and counted, and the count
// decides the exit code.
constexpr char kPlainClassID[] = "A3AA8E0D254C4984BC440E8D565B5B68";

struct CorpusEntry
{
    const char* name;
    PropertyList state; // null: no fake, the installed reference instrument
};

std::vector<CorpusEntry> corpusEntries ()
{
    PropertyList everyKind = PropertyList::dictionary ();
    // The escapes add bytes outside ASCII, so the saved string is more than plain letters.
    everyKind.set ("presetName", PropertyList::string ("Corpus \xE2\x99\xAA"));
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
        layer.set ("level", PropertyList::real (0.25 * i));
        layer.set ("name", PropertyList::string ("layer " + std::to_string (i)));
        layers.append (layer);
    }
    nested.set ("layers", layers);
    nested.set ("shared", everyKind);

    // The empty dictionary still gets a fake, while the empty braces of the last entry leave its
    // state null and get none.
    return {
        {"empty-dictionary", PropertyList::dictionary ()},
        {"every-kind", everyKind},
        {"nested", nested},
        {"reference-instrument", {}},
    };
}

std::unique_ptr<Pelmora::FakeUnits::FakeUnitRegistration> registrationFor (const CorpusEntry& entry)
{
    // A null pointer here is not a failure: writeCorpusEntry carries on without a fake.
    if (entry.state.isNull ())
        return nullptr;
    Pelmora::FakeUnits::FakeUnitConfig config;
    config.fullState = entry.state;
    return std::make_unique<Pelmora::FakeUnits::FakeUnitRegistration> (config);
}

bool writeCorpusEntry (const VST3::Hosting::Module& module, const CorpusEntry& entry,
                       const std::filesystem::path& folder)
{
    // Must come before the instance, so that the fake is in place at initialize and is destroyed
    // after the instance.
    const auto registration = registrationFor (entry);
    Pelmora::Hosting::HostInstance instance;
    if (!instance.create (module.getFactory (), *VST3::UID::fromString (std::string (kPlainClassID))) ||
        instance.initialize () != kResultOk)
        return false;
    MemoryStream stream;
    // More than 4 bytes means that something follows the length field: a stream of 4 is refused,
    // one of 5 passes.
    const bool saved = instance.component ()->getState (&stream) == kResultOk && stream.getSize () > 4;
    // Placed ahead of the early return so that both outcomes of the save pass through it.
    instance.release ();
    if (!saved)
        return false;
    std::ofstream file (folder / (std::string (entry.name) + ".state"), std::ios::binary);
    file.write (stream.getData (), std::streamsize (stream.getSize ()));
    return bool (file);
}

} // namespace

// Returns 2 for a wrong argument count, 1 if the bundle does not load or an entry fails, and 0
// when no entry failed.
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
    std::filesystem::create_directories (folder);
    int failures = 0;
    for (const CorpusEntry& entry : corpusEntries ())
        if (!writeCorpusEntry (*module, entry, folder))
        {
            std::fprintf (stderr, "no saved state for corpus entry %s\n", entry.name);
            ++failures;
        }
    return failures == 0 ? 0 : 1;
}
