// Loads the platform library the way a host loads it with the plug-in, has
// a pool thread use it and exits while that thread waits for more work.
// Under the address sanitizer the leak check at exit then scans that
// thread's thread-locals: the exit status says whether it managed to.

#include <cstdio>
#include <dlfcn.h>

int main ()
{
    void* probe = dlopen (PELMORA_TEST_POOL_PROBE, RTLD_NOW | RTLD_LOCAL);
    if (!probe)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", PELMORA_TEST_POOL_PROBE, dlerror ());
        return 1;
    }
    using UsePoolThread = bool (*) ();
    auto usePoolThread = reinterpret_cast<UsePoolThread> (dlsym (probe, "pelmoraTestUsePoolThread"));
    if (!usePoolThread)
    {
        std::fprintf (stderr, "the probe has no pelmoraTestUsePoolThread\n");
        return 1;
    }
    if (!usePoolThread ())
    {
        std::fprintf (stderr, "the pool thread had no run loop\n");
        return 1;
    }
    // The probe stays loaded, as a host keeps its plug-ins until it exits.
    return 0;
}
