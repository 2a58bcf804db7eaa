// Installed unit libraries, found in the search folders.
#include "platform/audiocomponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifndef PELMORA_TEST_UNIT_DIR
#error "PELMORA_TEST_UNIT_DIR names the folder of the test unit libraries"
#endif

namespace Pelmora::platform::tests {
namespace {

// Both test folders answer this description with a refusal, and the refusal's text, "first" or
// "second", tells which library was asked.
const AudioComponentDescription kRefusingUnit {fourCharCode ("aumu"), fourCharCode ("rfSe"), fourCharCode ("pLmT"), 0,
                                               0};
// The in-process factory further down refuses with this code too, so a lookup that fails for
// another reason can be told apart from a refusal.
constexpr NSInteger kRefusalCode = 4321;
const std::string kFirstFolder = PELMORA_TEST_UNIT_DIR "/first";
const std::string kSecondFolder = PELMORA_TEST_UNIT_DIR "/second";

// Sets the registry's environment variables for one test and puts back
// what was there before.
class SearchEnvironment : public testing::Test
{
protected:
    // Entries go into saved in the order of kVariables, because TearDown pairs the two by index.
    void SetUp () override
    {
        for (const char* name : kVariables)
        {
            // The pointer from getenv may go stale once a test calls setenv, so the text is copied
            // into a string at once.
            const char* value = std::getenv (name);
            // An unset variable is kept as nullopt and an empty one as "", since the two have to
            // be restored differently.
            saved.push_back (value ? std::optional<std::string> (value) : std::nullopt);
        }
    }
    // Variables that were unset are removed again; writing an empty value instead would leave them
    // defined for the tests that follow.
    void TearDown () override
    {
        for (size_t i = 0; i < std::size (kVariables); ++i)
            if (saved[i])
                setenv (kVariables[i], saved[i]->c_str (), 1);
            else
                unsetenv (kVariables[i]);
    }

    // Replaces the whole list, with folders separated by colons. Tests call it repeatedly within
    // one process and expect the next lookup to follow the new value.
    static void searchPath (const std::string& folders) { setenv ("PELMORA_AUDIOUNIT_PATH", folders.c_str (), 1); }

    // Asks for the refusing unit and hands back the error. Getting a unit counts as a failure, but
    // the test goes on, so callers must be ready for an empty reference.
    static StrongRef<NSError> refusal ()
    {
        StrongRef<NSError> error;
        EXPECT_FALSE (AUAudioUnit::initWithComponentDescription (kRefusingUnit,
                                                                 kAudioComponentInstantiation_LoadInProcess, &error));
        return error;
    }

    // Reduces a refusal to its text for comparison. No error, or one with another code, gives
    // "(none)", which matches none of the expected answers.
    static std::string refusalText ()
    {
        // The local reference keeps the error alive until its text has been copied into the
        // returned string.
        StrongRef<NSError> error = refusal ();
        return error && error->code () == kRefusalCode ? error->localizedDescription ()->UTF8String () : "(none)";
    }

private:
    // A test that sets a further variable has to list it here, or its value leaks into later
    // tests.
    static constexpr const char* kVariables[] = {"PELMORA_AUDIOUNIT_PATH", "PELMORA_AUDIOUNIT_DEFAULT_PATHS", "HOME"};
    std::vector<std::optional<std::string>> saved;
};

TEST_F (SearchEnvironment, SearchFoldersPutTheVariablesFoldersFirst)
{
    // A fixed HOME makes the per-user default folder predictable on every machine.
    setenv ("HOME", "/home/tester", 1);
    // Five entries shrink to three: the trailing slash of /units/b/ goes, the empty entry is
    // dropped, and the second /units/a is a repeat. The order of first appearance stays.
    searchPath ("/units/a:/units/b/::/units/a:/units/c");
    const std::vector<std::string> named {"/units/a", "/units/b", "/units/c"};

    // "0" switches the default folders off, so only the named ones are left.
    setenv ("PELMORA_AUDIOUNIT_DEFAULT_PATHS", "0", 1);
    EXPECT_EQ (AudioComponentRegistry::shared ().searchFolders (), named);

    // This test runs from the build tree, so its unit folder leads the defaults.
    for (const char* defaultsSetting : {"1", ""})
    {
        SCOPED_TRACE (defaultsSetting);
        // "1" and an empty value both leave the defaults on.
        setenv ("PELMORA_AUDIOUNIT_DEFAULT_PATHS", defaultsSetting, 1);
        std::vector<std::string> expected = named;
        expected.insert (expected.end (), {PELMORA_TEST_BUILD_UNIT_DIR, "/home/tester/.local/lib/pelmora/audiounits",
                                           "/usr/local/lib/pelmora/audiounits", "/usr/lib/pelmora/audiounits"});
        EXPECT_EQ (AudioComponentRegistry::shared ().searchFolders (), expected);
    }

    // With both variables unset the named folders vanish and the defaults apply, so the build
    // tree's folder moves to the front.
    unsetenv ("PELMORA_AUDIOUNIT_PATH");
    unsetenv ("PELMORA_AUDIOUNIT_DEFAULT_PATHS");
    EXPECT_EQ (AudioComponentRegistry::shared ().searchFolders ().front (), PELMORA_TEST_BUILD_UNIT_DIR);
}

TEST_F (SearchEnvironment, UnitLibraryInTheSearchPathIsFoundPastBrokenNeighbours)
{
    // The folder also holds a file that is no library and a library without
    // the entry point; both are passed over.
    searchPath (kFirstFolder);
    StrongRef<NSError> error = refusal ();
    ASSERT_TRUE (error);
    EXPECT_EQ (error->code (), kRefusalCode);
    EXPECT_STREQ (error->localizedDescription ()->UTF8String (), "first");
}

TEST_F (SearchEnvironment, InstalledUnitIsARealUnit)
{
    // The same folder serves a second description, this time with a factory that succeeds.
    searchPath (kFirstFolder);
    const AudioComponentDescription minimal {fourCharCode ("aumu"), fourCharCode ("mNml"), fourCharCode ("pLmT"), 0,
                                             0};
    StrongRef<NSError> error;
    StrongRef<AUAudioUnit> unit =
        AUAudioUnit::initWithComponentDescription (minimal, kAudioComponentInstantiation_LoadInProcess, &error);
    // Stops here on failure, as the lines below dereference the unit.
    ASSERT_TRUE (unit);
    EXPECT_FALSE (error);
    EXPECT_EQ (unit->componentVersion (), 0x00010203u);
    EXPECT_EQ (unit->componentDescription ().componentSubType, minimal.componentSubType);
    // One reference means that the local variable is the unit's sole owner.
    EXPECT_EQ (unit->retainCount (), 1) << "the registry keeps no reference to the units it makes";
    EXPECT_TRUE (unit->allocateRenderResourcesAndReturnError (&error));
    unit->deallocateRenderResources ();
}

TEST_F (SearchEnvironment, EarlierFolderWinsWhateverWasLoadedFirst)
{
    struct Case
    {
        std::string path;
        const char* answer;
    };
    // The order of the cases matters: the second folder answers first, then has to give way once
    // the first folder leads, although it was used before, and finally answers alone.
    const Case cases[] = {
        {kSecondFolder + ":" + kFirstFolder, "second"},
        {kFirstFolder + ":" + kSecondFolder, "first"},
        {kSecondFolder, "second"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.path);
        searchPath (c.path);
        EXPECT_EQ (refusalText (), c.answer);
    }
}

TEST_F (SearchEnvironment, InProcessRegistrationComesBeforeInstalledUnits)
{
    // Establishes that the installed library answers before anything is registered; otherwise the
    // later change of answer would prove nothing.
    searchPath (kFirstFolder);
    ASSERT_EQ (refusalText (), "first");

    // The same description is registered under the same code but with another text, so only the
    // text shows who answered. The factory writes outError unconditionally, which works because
    // refusal passes a real one.
    const int token = AudioComponentRegistry::shared ().registerComponent (
        kRefusingUnit, "in-process", 1, [] (const AudioComponentDescription&, StrongRef<NSError>* outError) {
            *outError = NSError::errorWithDomain ("Pelmora::Test", kRefusalCode, "in process");
            return StrongRef<AUAudioUnit> ();
        });
    EXPECT_EQ (refusalText (), "in process");
    // The registry is shared by the whole process, so the entry has to go before other tests run.
    // The check above is an EXPECT so that its failure does not skip this line.
    AudioComponentRegistry::shared ().unregisterComponent (token);
    EXPECT_EQ (refusalText (), "first");
}

TEST_F (SearchEnvironment, MissingFoldersAreNoError)
{
    // The first entry does not exist and the second names broken.so itself, not the folder around
    // it.
    searchPath ("/nonexistent/pelmora/units:" + kFirstFolder + "/broken.so");
    // Keeps units installed on the machine out of the search.
    setenv ("PELMORA_AUDIOUNIT_DEFAULT_PATHS", "0", 1);
    const AudioComponentDescription unknown {fourCharCode ("aumu"), fourCharCode ("nOne"), fourCharCode ("pLmT"), 0,
                                             0};
    StrongRef<NSError> error;
    EXPECT_FALSE (AUAudioUnit::initWithComponentDescription (unknown, kAudioComponentInstantiation_LoadInProcess,
                                                             &error));
    ASSERT_TRUE (error);
    // The caller learns that no unit matches, not that a folder could not be opened.
    EXPECT_EQ (error->code (), kAudioComponentErr_UnsupportedType);
}

} // namespace
} // namespace Pelmora::platform::tests
