// Names the user types are matched without regard to letter case: class
// names, parameter titles, preset names.
#pragma once

#include <string>

namespace Pelmora::render {

// ASCII letters in lower case; other bytes as they are.
std::string lowercase (std::string text);

bool sameIgnoringCase (const std::string& a, const std::string& b);

} // namespace Pelmora::render
