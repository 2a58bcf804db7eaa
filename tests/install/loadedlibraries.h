// What the dynamic loader has mapped into this process, for checking which
// copy of a library an installed module pulled in.
#pragma once

#include <string>
#include <vector>

namespace Pelmora::InstallTests {

// Canonical paths of the loaded objects whose file name is fileName.
std::vector<std::string> loadedLibrariesNamed (const std::string& fileName);

// The path with symbolic links and dot segments resolved (the path itself
// when it does not exist).
std::string canonicalPath (const std::string& path);

// An environment variable the test's CMake rule sets; a test failure when
// it is missing, and then the empty string.
std::string requiredEnvironment (const char* name);

} // namespace Pelmora::InstallTests
