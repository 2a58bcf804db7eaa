/*
 * Chooses a bundle path from where the running executable lies, and falls back to the build's
 * bundle when that gives no answer.
 */
#include "defaultbundle.h"

#include <filesystem>

namespace Pelmora::render {

namespace fs = std::filesystem;

std::string defaultBundlePath (const std::string& builtBundle, const std::string& builtProgramFolder)
{
    std::error_code error;
    const fs::path program = fs::read_symlink ("/proc/self/exe", error);
    if (error)
        return builtBundle;
    const fs::path folder = program.parent_path ();
    // Compares the folders themselves, not their spelling, so a symlinked path to the build folder
    // matches too. If the build folder no longer exists, this is false and the search goes on.
    if (fs::equivalent (folder, builtProgramFolder, error))
        return builtBundle;
    const fs::path candidates[] = {
        folder.parent_path () / "lib" / "vst3" / "Pelmora.vst3",
        folder.parent_path ().parent_path () / ".vst3" / "Pelmora.vst3",
    };
    for (const fs::path& candidate : candidates)
        if (fs::is_directory (candidate, error))
            return candidate.lexically_normal ().string ();
    return builtBundle;
}

} // namespace Pelmora::render
