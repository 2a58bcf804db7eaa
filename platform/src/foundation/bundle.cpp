#include "platform/bundle.h"

#include <atomic>

namespace Pelmora::platform {

struct __CFBundle
{
    std::string path;
    std::atomic<long> refCount {1};
};

CFBundleRef CFBundleCreateWithPath (const char* bundlePath)
{
    auto* bundle = new __CFBundle;
    bundle->path = bundlePath ? bundlePath : "";
    return bundle;
}

std::string CFBundleGetPath (CFBundleRef bundle)
{
    return bundle ? bundle->path : std::string ();
}

void CFRetain (CFBundleRef bundle)
{
    if (bundle)
        bundle->refCount.fetch_add (1, std::memory_order_relaxed);
}

void CFRelease (CFBundleRef bundle)
{
    if (bundle && bundle->refCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
        delete bundle;
}

long CFGetRetainCount (CFBundleRef bundle)
{
    return bundle ? bundle->refCount.load (std::memory_order_relaxed) : 0;
}

} // namespace Pelmora::platform
