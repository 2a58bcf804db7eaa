// Where installed unit libraries are looked for, in order of precedence.
#pragma once

#include <string>
#include <vector>

namespace Pelmora::platform {

// The folders of PELMORA_AUDIOUNIT_PATH (colon-separated), then, unless
// PELMORA_AUDIOUNIT_DEFAULT_PATHS is "0", the user's and the system's unit
// folders and the build tree's. The build tree's folder comes first among
// those when this library itself runs from that build tree (so a fresh build
// is not shadowed by an older installed copy) and last otherwise. Each
// folder is listed once.
std::vector<std::string> audioUnitSearchFolders ();

// The file names of the unit libraries in a folder (ending in ".so"), sorted.
std::vector<std::string> unitLibrariesIn (const std::string& folder);

// The path of the entry `name` of `folder`.
std::string pathInFolder (const std::string& folder, const std::string& name);

} // namespace Pelmora::platform
