// The component registry. In-process registrations are searched first,
// newest first; then the registrations of installed unit libraries, ranked
// by the order of the folders their libraries came from. A lookup that finds
// nothing in process loads the unit libraries of the search folders that it
// has not seen before (each exactly once per process; they stay loaded), so
// a folder named later in PELMORA_AUDIOUNIT_PATH is still found.
#include "platform/audiocomponent.h"

#include "audiounitfolders.h"

#include <cstdio>
#include <dlfcn.h>
#include <exception>
#include <limits.h>
#include <mutex>
#include <set>
#include <stdlib.h>

namespace Pelmora::platform {

namespace {

constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
constexpr uint32_t kKnownInstantiationOptions = kAudioComponentInstantiation_LoadOutOfProcess |
                                                kAudioComponentInstantiation_LoadInProcess;

struct Registration
{
    int token;
    AudioComponentDescription description;
    std::string name;
    uint32_t version;
    AudioUnitFactory factory;
    std::string folder; // of the unit library that registered it; empty in process
};

// The folder of the unit library whose registrations are being taken on
// this thread, or null for registrations made in process.
thread_local const std::string* installingFromFolder = nullptr;

// A zero type, subtype or manufacturer asks for any; flags are compared
// under the asked-for mask.
bool matches (const AudioComponentDescription& wanted, const AudioComponentDescription& offered)
{
    auto fieldMatches = [] (OSType want, OSType have) { return want == 0 || want == have; };
    return fieldMatches (wanted.componentType, offered.componentType) &&
           fieldMatches (wanted.componentSubType, offered.componentSubType) &&
           fieldMatches (wanted.componentManufacturer, offered.componentManufacturer) &&
           ((wanted.componentFlags ^ offered.componentFlags) & wanted.componentFlagsMask) == 0;
}

std::string fourCharText (OSType code)
{
    char text[11];
    const char characters[4] = {char (code >> 24), char (code >> 16), char (code >> 8), char (code)};
    for (char c : characters)
        if (c < 0x20 || c > 0x7e)
        {
            std::snprintf (text, sizeof (text), "0x%08x", unsigned (code));
            return text;
        }
    return std::string (characters, 4);
}

std::string describe (const AudioComponentDescription& description)
{
    return fourCharText (description.componentType) + " " + fourCharText (description.componentSubType) + " " +
           fourCharText (description.componentManufacturer);
}

void setError (StrongRef<NSError>* outError, OSStatus code, const std::string& text)
{
    if (outError)
        *outError = NSError::errorWithDomain (kOSStatusErrorDomain, code, text.c_str ());
}

std::string canonicalPath (const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath (path.c_str (), resolved) ? std::string (resolved) : path;
}

} // namespace

struct AudioComponentRegistry::Impl
{
    std::mutex mutex; // guards the registrations
    std::vector<Registration> inProcess;
    std::vector<Registration> installed;
    int nextToken {1};

    // Serialises the loading of unit libraries. Recursive, as a library's
    // registration may itself look a unit up; that inner lookup loads
    // nothing more.
    std::recursive_mutex loadingMutex;
    bool loading {false};
    std::set<std::string> seenLibraries;

    AudioUnitFactory findInProcess (const AudioComponentDescription& description)
    {
        std::lock_guard<std::mutex> lock (mutex);
        for (auto entry = inProcess.rbegin (); entry != inProcess.rend (); ++entry)
            if (matches (description, entry->description))
                return entry->factory;
        return nullptr;
    }

    AudioUnitFactory findInstalled (const AudioComponentDescription& description,
                                    const std::vector<std::string>& folders)
    {
        std::lock_guard<std::mutex> lock (mutex);
        for (const std::string& folder : folders)
            for (const Registration& entry : installed)
                if (entry.folder == folder && matches (description, entry.description))
                    return entry.factory;
        // Libraries from folders that are no longer searched stay loaded,
        // and their units are still found, after all others.
        for (const Registration& entry : installed)
            if (matches (description, entry.description))
                return entry.factory;
        return nullptr;
    }

    void loadUnitLibraries (AudioComponentRegistry& registry, const std::vector<std::string>& folders)
    {
        std::lock_guard<std::recursive_mutex> lock (loadingMutex);
        if (loading)
            return;
        loading = true;
        for (const std::string& folder : folders)
            for (const std::string& name : unitLibrariesIn (folder))
                loadUnitLibrary (registry, folder, canonicalPath (pathInFolder (folder, name)));
        loading = false;
    }

    // A library that does not load or lacks the entry point is passed over
    // in silence; it is not tried again.
    void loadUnitLibrary (AudioComponentRegistry& registry, const std::string& folder, const std::string& path)
    {
        if (!seenLibraries.insert (path).second)
            return;
        // Registrations made while the library loads (from its static
        // constructors) count as the library's too.
        installingFromFolder = &folder;
        try
        {
            if (void* library = dlopen (path.c_str (), RTLD_NOW | RTLD_LOCAL))
            {
                if (auto* registerUnits = reinterpret_cast<AudioComponentRegisterUnitsFunction*> (
                        dlsym (library, PLATFORM_AUDIO_COMPONENT_ENTRY_NAME)))
                    registerUnits (&registry);
            }
            else
                dlerror (); // clears the failure text
        }
        catch (...)
        {
            // A library whose registration throws keeps what it registered.
        }
        installingFromFolder = nullptr;
    }
};

AudioComponentRegistry::AudioComponentRegistry () : impl (new Impl) {}

AudioComponentRegistry& AudioComponentRegistry::shared ()
{
    // Never destroyed: unit code may still run on other threads while the
    // process exits.
    static AudioComponentRegistry* const registry = new AudioComponentRegistry;
    return *registry;
}

int AudioComponentRegistry::registerComponent (const AudioComponentDescription& description, const char* name,
                                               uint32_t version, AudioUnitFactory factory)
{
    std::lock_guard<std::mutex> lock (impl->mutex);
    const int token = impl->nextToken++;
    Registration entry {token, description, name ? name : "", version, std::move (factory), {}};
    if (installingFromFolder)
    {
        entry.folder = *installingFromFolder;
        impl->installed.push_back (std::move (entry));
    }
    else
        impl->inProcess.push_back (std::move (entry));
    return token;
}

void AudioComponentRegistry::unregisterComponent (int token)
{
    AudioUnitFactory released; // destroyed after the lock, as it may hold anything
    std::lock_guard<std::mutex> lock (impl->mutex);
    for (auto* list : {&impl->inProcess, &impl->installed})
        for (auto entry = list->begin (); entry != list->end (); ++entry)
            if (entry->token == token)
            {
                released = std::move (entry->factory);
                list->erase (entry);
                return;
            }
}

StrongRef<AUAudioUnit> AudioComponentRegistry::instantiate (const AudioComponentDescription& description,
                                                            uint32_t options, StrongRef<NSError>* outError)
{
    if ((options & kAudioComponentInstantiation_LoadOutOfProcess) || (options & ~kKnownInstantiationOptions))
    {
        setError (outError, kAudioComponentErr_NotPermitted,
                  "only in-process loading is available for " + describe (description));
        return nullptr;
    }

    AudioUnitFactory factory = impl->findInProcess (description);
    if (!factory)
    {
        const std::vector<std::string> folders = searchFolders ();
        impl->loadUnitLibraries (*this, folders);
        factory = impl->findInstalled (description, folders);
    }
    if (!factory)
    {
        setError (outError, kAudioComponentErr_UnsupportedType,
                  "no audio unit registered for " + describe (description));
        return nullptr;
    }

    // The factory's answer passes through as it is: a unit, an error, both
    // or neither. Only a factory that throws is turned into an error.
    StrongRef<NSError> error;
    StrongRef<AUAudioUnit> unit;
    try
    {
        unit = factory (description, &error);
    }
    catch (const std::exception& failure)
    {
        unit = nullptr;
        error = NSError::errorWithDomain (
            kOSStatusErrorDomain, kAudioUnitErr_FailedInitialization,
            ("instantiating " + describe (description) + " failed: " + failure.what ()).c_str ());
    }
    catch (...)
    {
        unit = nullptr;
        error = NSError::errorWithDomain (kOSStatusErrorDomain, kAudioUnitErr_FailedInitialization,
                                          ("instantiating " + describe (description) + " failed").c_str ());
    }
    if (outError)
        *outError = std::move (error);
    return unit;
}

std::vector<std::string> AudioComponentRegistry::searchFolders () const
{
    return audioUnitSearchFolders ();
}

//------------------------------------------------------------------------
StrongRef<AUAudioUnit> AUAudioUnit::initWithComponentDescription (const AudioComponentDescription& description,
                                                                  uint32_t options, StrongRef<NSError>* outError)
{
    return AudioComponentRegistry::shared ().instantiate (description, options, outError);
}

} // namespace Pelmora::platform
