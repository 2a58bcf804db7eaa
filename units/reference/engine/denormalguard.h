// Sets flush-to-zero and denormals-are-zero for the scope of a render, and
// restores the caller's mode afterwards, so that decaying filters and
// envelopes never fall into slow denormal arithmetic.
#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define PELMORA_REFERENCE_HAS_MXCSR 1
#endif

namespace Pelmora::reference {

class DenormalGuard
{
public:
#if PELMORA_REFERENCE_HAS_MXCSR
    DenormalGuard () : saved (_mm_getcsr ())
    {
        _mm_setcsr (saved | kFlushToZero | kDenormalsAreZero);
    }
    ~DenormalGuard ()
    {
        _mm_setcsr (saved);
    }
#else
    DenormalGuard () = default;
#endif
    DenormalGuard (const DenormalGuard&) = delete;
    DenormalGuard& operator= (const DenormalGuard&) = delete;

private:
#if PELMORA_REFERENCE_HAS_MXCSR
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved;
#endif
};

} // namespace Pelmora::reference
