// What the conversion tests share: the ranges' cases, their test names, and
// floats in order as signed integers, for walking consecutive floats.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace Pelmora {

// The raw bits of a float or a double, to compare results bit for bit.
template <class T>
auto bitsOf (T value)
{
    static_assert (sizeof (T) == 4 || sizeof (T) == 8);
    std::conditional_t<sizeof (T) == 4, uint32_t, uint64_t> bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

// -0 and +0 are neighbours, and consecutive integers are consecutive floats.
inline int64_t orderOf (float value)
{
    const auto bits = int32_t (bitsOf (value));
    return bits >= 0 ? int64_t (bits) : -int64_t (bits & 0x7FFFFFFF);
}

inline float floatAt (int64_t order)
{
    const uint32_t bits = order >= 0 ? uint32_t (order) : uint32_t (-order) | 0x80000000u;
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

struct RangeCase
{
    const char* what;
    uint64_t address;
    float minValue, maxValue;
};

// A case's description as a test name: letters and digits only.
inline std::string testNameOf (const RangeCase& range)
{
    std::string name = range.what;
    std::replace_if (
        name.begin (), name.end (), [] (char ch) { return !std::isalnum (ch); }, '_');
    return name;
}

} // namespace Pelmora
