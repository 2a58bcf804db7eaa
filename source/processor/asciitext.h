// Small text helpers for what users type into a host's parameter fields.
#pragma once

#include <algorithm>
#include <string>

namespace Pelmora {

inline bool sameIgnoringAsciiCase (const std::string& a, const std::string& b)
{
    auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? char (c - 'A' + 'a') : c; };
    return a.size () == b.size () && std::equal (a.begin (), a.end (), b.begin (),
                                                 [&lower] (char x, char y) { return lower (x) == lower (y); });
}

// Without the spaces and tabs around it.
inline std::string trimmedText (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of (" \t");
    return text.substr (first, last - first + 1);
}

} // namespace Pelmora
