/*
 * Builds the ordered list of folders to search for unit libraries, and lists the libraries found
 * in one folder. The search list is rebuilt from the environment on every call, and a folder added
 * earlier takes precedence over a later one. Every candidate passes through one helper that tidies
 * and deduplicates it. Listing a folder gives bare file names, which are joined to the folder
 * again to get a path.
 */
#include "audiounitfolders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef PELMORA_BUILD_UNIT_DIR
#define PELMORA_BUILD_UNIT_DIR ""
#endif

namespace Pelmora::platform {

namespace {

constexpr const char* kSearchPathVariable = "PELMORA_AUDIOUNIT_PATH";
constexpr const char* kDefaultPathsVariable = "PELMORA_AUDIOUNIT_DEFAULT_PATHS";
constexpr const char* kUserUnitFolder = "/.local/lib/pelmora/audiounits";
constexpr const char* kSystemUnitFolders[] = {"/usr/local/lib/pelmora/audiounits", "/usr/lib/pelmora/audiounits"};
constexpr const char* kBuildUnitFolder = PELMORA_BUILD_UNIT_DIR;
constexpr const char* kUnitLibrarySuffix = ".so";

std::string homeFolder ()
{
    // An empty HOME counts as unset, so the password database is asked instead.
    if (const char* home = std::getenv ("HOME"); home && *home)
        return home;
    passwd entry {};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when the user has no entry, hence the check of found. The strings
    // of entry live in buffer, so the result must be copied into a std::string before returning.
    if (getpwuid_r (getuid (), &entry, buffer, sizeof (buffer), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// Falls back to the path as given when it cannot be resolved, for example because it does not
// exist.
std::string realPath (const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath (path.c_str (), resolved) ? std::string (resolved) : path;
}

std::string parentFolder (std::string path)
{
    while (path.size () > 1 && path.back () == '/')
        path.pop_back ();
    const auto slash = path.rfind ('/');
    return slash == std::string::npos || slash == 0 ? std::string ("/") : path.substr (0, slash);
}

// Whether this library was loaded from inside the build tree whose unit
// folder was compiled in (the tree is the unit folder's parent).
bool runsFromBuildTree ()
{
    if (!*kBuildUnitFolder)
        return false;
    Dl_info info {};
    if (!dladdr (reinterpret_cast<void*> (&runsFromBuildTree), &info) || !info.dli_fname)
        return false;
    // Both sides are resolved so that symbolic links do not hide a match. The slash after the tree
    // ends the prefix at a folder boundary: with the tree "/w/build/", "/w/build/lib/x.so" matches
    // and "/w/build-old/x.so" does not.
    const std::string library = realPath (info.dli_fname);
    const std::string tree = realPath (parentFolder (kBuildUnitFolder)) + "/";
    return library.compare (0, tree.size (), tree) == 0;
}

void addFolder (std::vector<std::string>& folders, std::string folder)
{
    // "/x/units//" and "/x/units" become the same entry, while the root "/" keeps its slash. A
    // repeated folder keeps its first, higher position.
    while (folder.size () > 1 && folder.back () == '/')
        folder.pop_back ();
    if (!folder.empty () && std::find (folders.begin (), folders.end (), folder) == folders.end ())
        folders.push_back (std::move (folder));
}

bool endsWith (const std::string& text, const char* suffix)
{
    const size_t length = std::strlen (suffix);
    return text.size () > length && text.compare (text.size () - length, length, suffix) == 0;
}

} // namespace

std::vector<std::string> audioUnitSearchFolders ()
{
    std::vector<std::string> folders;
    if (const char* path = std::getenv (kSearchPathVariable))
    {
        std::string list (path);
        size_t begin = 0;
        while (begin <= list.size ())
        {
            // The last part has no colon after it, so npos is cut to the list's size. "/a::/b"
            // gives "/a", an empty part that addFolder drops, and "/b"; begin is then 7, past the
            // size of 6, and the loop ends.
            const size_t end = std::min (list.find (':', begin), list.size ());
            addFolder (folders, list.substr (begin, end - begin));
            begin = end + 1;
        }
    }

    const char* defaults = std::getenv (kDefaultPathsVariable);
    // Just the exact text "0" turns the defaults off; an unset or empty variable keeps them.
    if (defaults && std::strcmp (defaults, "0") == 0)
        return folders;

    // The build tree's units are found only by a library that runs from that
    // tree, ahead of installed copies, so a fresh build is not shadowed by an
    // older installation and an installed copy never reaches into the tree.
    if (runsFromBuildTree ())
        addFolder (folders, kBuildUnitFolder);
    if (const std::string home = homeFolder (); !home.empty ())
        addFolder (folders, home + kUserUnitFolder);
    for (const char* folder : kSystemUnitFolders)
        addFolder (folders, folder);
    return folders;
}

std::vector<std::string> unitLibrariesIn (const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened, such as a missing one, yields an empty list rather than an
    // error.
    DIR* directory = ::opendir (folder.c_str ());
    if (!directory)
        return names;
    while (const dirent* entry = ::readdir (directory))
    {
        const std::string name = entry->d_name;
        if (name.empty () || name[0] == '.' || !endsWith (name, kUnitLibrarySuffix))
            continue;
        struct stat status
        {
        };
        // stat follows symbolic links, so a link to a regular file is listed, while a directory
        // named "x.so" is not.
        if (::stat (pathInFolder (folder, name).c_str (), &status) == 0 && S_ISREG (status.st_mode))
            names.push_back (name);
    }
    ::closedir (directory);
    // readdir promises no order; sorting makes the result repeatable.
    std::sort (names.begin (), names.end ());
    return names;
}

std::string pathInFolder (const std::string& folder, const std::string& name)
{
    std::string path;
    path.reserve (folder.size () + 1 + name.size ());
    path.append (folder).append (1, '/').append (name);
    return path;
}

} // namespace Pelmora::platform
