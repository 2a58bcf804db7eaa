// reportHostMisbehaviour: a debugging aid that names the VST3 rule a host
// just broke (a call out of order, processing while inactive, a value out of
// its range), at the places where the plug-in tolerates such a call; and
// reportUnitMisbehaviour, its twin for what the hosted unit gets wrong (a
// full state that is no property list).
//
// Each writes one line, "Pelmora: host misbehaving: <rule>" or "Pelmora:
// unit misbehaving: <rule>", followed by ": <detail>" when a detail is given
// (the platform's words, say), to the standard error stream, in builds with
// PELMORA_HOST_MISBEHAVIOUR_REPORTS=1 (debug and test builds: the CMake
// option of the same name). In every other build they are empty inline
// functions, so release builds report nothing and their processing thread
// stays free of any output.
//
// Where they are compiled in they may be called from any thread, the
// processing thread included: they take no lock and allocate nothing, and
// the line goes out in one writev call (so lines of concurrent reports do
// not interleave). `rule` and `detail` must be strings that live for the
// call; the callers pass literals as rules.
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

namespace MisbehaviourReport {

inline void write (const char* prefix, const char* rule, const char* detail) noexcept
{
    static constexpr char kSeparator[] = ": ";
    static constexpr char kNewline[] = "\n";
    iovec parts[5] {
        {const_cast<char*> (prefix), std::strlen (prefix)},
        {const_cast<char*> (rule), std::strlen (rule)},
        {const_cast<char*> (kSeparator), detail ? sizeof (kSeparator) - 1 : 0},
        {const_cast<char*> (detail ? detail : ""), detail ? std::strlen (detail) : 0},
        {const_cast<char*> (kNewline), 1},
    };
    // Nothing to do when the stream is closed or full: a report never
    // changes what the plug-in does.
    [[maybe_unused]] const ssize_t written = ::writev (STDERR_FILENO, parts, 5);
}

} // namespace MisbehaviourReport

inline void reportHostMisbehaviour (const char* rule, const char* detail = nullptr) noexcept
{
    MisbehaviourReport::write ("Pelmora: host misbehaving: ", rule, detail);
}

inline void reportUnitMisbehaviour (const char* rule, const char* detail = nullptr) noexcept
{
    MisbehaviourReport::write ("Pelmora: unit misbehaving: ", rule, detail);
}

#else

inline void reportHostMisbehaviour (const char*, const char* = nullptr) noexcept {}
inline void reportUnitMisbehaviour (const char*, const char* = nullptr) noexcept {}

#endif

} // namespace Pelmora
