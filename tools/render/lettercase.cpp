/*
 * Folds both names to lower case before comparing them.
 */
#include "lettercase.h"

#include <algorithm>
#include <cctype>

namespace Pelmora::render {

std::string lowercase (std::string text)
{
    // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values.
    std::transform (text.begin (), text.end (), text.begin (),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

bool sameIgnoringCase (const std::string& a, const std::string& b)
{
    return lowercase (a) == lowercase (b);
}

} // namespace Pelmora::render
