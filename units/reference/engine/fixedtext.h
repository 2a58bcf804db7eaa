// A small NUL-terminated text of fixed capacity that can be built in
// constant expressions, so that the parameter table (with names such as
// "Pitch Bend Ch4") is complete at compile time and costs nothing at run time.
#pragma once

#include <cstddef>

namespace Pelmora::reference {

template <size_t Capacity>
struct FixedText
{
    char text[Capacity] {};

    constexpr FixedText () = default;
    constexpr FixedText (const char* source) { append (source); }

    constexpr const char* c_str () const { return text; }

    constexpr size_t size () const
    {
        size_t length = 0;
        while (length < Capacity && text[length] != '\0')
            ++length;
        return length;
    }

    // Appends as much of source as fits; the last character always stays NUL.
    constexpr FixedText& append (const char* source)
    {
        size_t length = size ();
        for (size_t i = 0; source[i] != '\0' && length + 1 < Capacity; ++i)
            text[length++] = source[i];
        return *this;
    }

    // Appends a non-negative number in decimal.
    constexpr FixedText& appendNumber (unsigned number)
    {
        char digits[12] {};
        int count = 0;
        do
        {
            digits[count++] = static_cast<char> ('0' + number % 10);
            number /= 10;
        } while (number != 0);
        char reversed[12] {};
        for (int i = 0; i < count; ++i)
            reversed[i] = digits[count - 1 - i];
        return append (reversed);
    }

    constexpr bool operator== (const char* other) const
    {
        size_t i = 0;
        for (; i < Capacity && text[i] != '\0'; ++i)
            if (text[i] != other[i])
                return false;
        return other[i] == '\0';
    }
};

} // namespace Pelmora::reference
