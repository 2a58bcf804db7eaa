// UTF-8 text as property lists need it: validity, and the conversion to and
// from the UTF-16 units of the binary format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Pelmora::platform {

// Valid UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
// NUL characters are valid.
bool isValidUtf8 (const char* text, size_t length);

// Appends the UTF-16 units of valid UTF-8 text.
void appendUtf16 (const std::string& utf8, std::vector<uint16_t>& units);

// Appends the UTF-8 form of big-endian UTF-16 units; false for an unpaired
// surrogate.
bool appendUtf8FromUtf16BigEndian (const uint8_t* units, size_t count, std::string& utf8);

} // namespace Pelmora::platform
