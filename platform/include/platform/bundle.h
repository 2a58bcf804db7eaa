// CoreFoundation bundle references, as a host hands them to a module's
// bundleEntry.
// Knowingly different from CFBundle: a bundle is a folder path with a
// reference count, and nothing is read from its Info.plist.
#pragma once

#include <string>

namespace Pelmora::platform {

struct __CFBundle;
using CFBundleRef = __CFBundle*;
using CFTypeRef = const void*;

// Creates a bundle reference for a bundle folder (count 1).
CFBundleRef CFBundleCreateWithPath (const char* bundlePath);
// The bundle's folder as a file-system path.
std::string CFBundleGetPath (CFBundleRef bundle);
void CFRetain (CFBundleRef bundle);
void CFRelease (CFBundleRef bundle);
long CFGetRetainCount (CFBundleRef bundle);

} // namespace Pelmora::platform
