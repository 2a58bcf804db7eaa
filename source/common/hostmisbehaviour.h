// reportHostMisbehaviour: a debugging aid that names the VST3 rule a host
// just broke (a call out of order, processing while inactive, a value out of
// its range), at the places where the plug-in tolerates such a call.
//
// It writes one line, "Pelmora: host misbehaving: <rule>", to the standard
// error stream, in builds with PELMORA_HOST_MISBEHAVIOUR_REPORTS=1 (debug and
// test builds: the CMake option of the same name). In every other build it is
// an empty inline function, so release builds report nothing and their
// processing thread stays free of any output.
//
// Where it is compiled in it may be called from any thread, the processing
// thread included: it takes no lock and allocates nothing, and the line goes
// out in one writev call (so lines of concurrent reports do not interleave).
// `rule` must be a string that lives for the call; the callers pass literals.
#pragma once

#ifndef PELMORA_HOST_MISBEHAVIOUR_REPORTS
#error "PELMORA_HOST_MISBEHAVIOUR_REPORTS is defined by the build (source/common/CMakeLists.txt)"
#endif

#if PELMORA_HOST_MISBEHAVIOUR_REPORTS
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace Pelmora {

#if PELMORA_HOST_MISBEHAVIOUR_REPORTS

inline void reportHostMisbehaviour (const char* rule) noexcept
{
    static constexpr char kPrefix[] = "Pelmora: host misbehaving: ";
    static constexpr char kNewline[] = "\n";
    iovec parts[3] {
        {const_cast<char*> (kPrefix), sizeof (kPrefix) - 1},
        {const_cast<char*> (rule), std::strlen (rule)},
        {const_cast<char*> (kNewline), 1},
    };
    // Nothing to do when the stream is closed or full: a report never
    // changes what the plug-in does.
    [[maybe_unused]] const ssize_t written = ::writev (STDERR_FILENO, parts, 3);
}

#else

inline void reportHostMisbehaviour (const char*) noexcept {}

#endif

} // namespace Pelmora
