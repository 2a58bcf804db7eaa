/*
 * Finds loaded copies of a library by walking the dynamic loader's object list and comparing bare
 * file names, so copies from different folders all match. Each hit is resolved to a canonical
 * path, which lets a test compare it with a resolved path from the environment.
 */
#include "loadedlibraries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <link.h>

namespace Pelmora::InstallTests {

std::vector<std::string> loadedLibrariesNamed (const std::string& fileName)
{
    struct Search
    {
        const std::string& fileName;
        std::vector<std::string> found;
    } search {fileName, {}};
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data) {
            auto& wanted = *static_cast<Search*> (data);
            // The main program is listed with an empty name, which is skipped here.
            if (info->dlpi_name && *info->dlpi_name &&
                std::filesystem::path (info->dlpi_name).filename () == wanted.fileName)
                wanted.found.push_back (canonicalPath (info->dlpi_name));
            // Zero continues the walk, so a second copy is found too.
            return 0;
        },
        &search);
    return search.found;
}

std::string canonicalPath (const std::string& path)
{
    std::error_code error;
    const auto canonical = std::filesystem::canonical (path, error);
    return error ? path : canonical.string ();
}

std::string requiredEnvironment (const char* name)
{
    const char* value = std::getenv (name);
    if (!value || !*value)
    {
        ADD_FAILURE () << name << " is not set; run this test through ctest";
        return {};
    }
    return value;
}

} // namespace Pelmora::InstallTests
