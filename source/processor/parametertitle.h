// A unit parameter's name as a VST3 parameter title, and a host's text back
// as UTF-8.
//
// The unit gives UTF-8 bytes; a title is at most 127 UTF-16 code units with a
// terminating zero. ASCII text becomes one code unit per byte. Text with
// bytes of 0x80 and above is decoded as UTF-8 (by the SDK's converter) and
// cut at 127 code units without splitting a surrogate pair; bytes that are
// not valid UTF-8 are read as Latin-1, one code unit per byte, so that a
// careless unit still gets a readable, bounded title.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <string>

namespace Pelmora {

// Code units a title keeps; the buffer's last unit is the terminating zero.
constexpr int32_t kMaxTitleLength = 127;

// Fills the whole buffer: the title, then zeros. The text ends at its end or
// at its first zero byte, whichever comes first.
void makeParameterTitle (const std::string& utf8Text, Steinberg::Vst::String128 title);

// A host's text (a typed value, say) as UTF-8; an unpaired surrogate
// becomes U+FFFD.
std::string utf8OfParameterText (const Steinberg::Vst::TChar* text);

} // namespace Pelmora
