// Driving the editor the way a host does, from the main thread or from a
// thread of the host's own while the main thread keeps its run loop turning.
#pragma once

#include <functional>
#include <ostream>

namespace Pelmora::EditorTests {

enum class HostThread
{
    Main,
    Other,
};

const char* hostThreadName (HostThread thread);
// For GoogleTest's messages.
void PrintTo (HostThread thread, std::ostream* out);

// Runs the work on the given thread and returns after it has run; for
// HostThread::Other the main thread turns its run loop meanwhile.
void runAsHost (HostThread thread, const std::function<void ()>& work);

// Turns the main thread's run loop for the given time, running what was
// posted to the main queue. Call on the main thread.
void turnMainRunLoop (double seconds);

// Turns the main thread's run loop until the condition holds or the time
// is up; returns whether it holds. Call on the main thread.
bool turnMainRunLoopUntil (const std::function<bool ()>& condition, double timeoutSeconds);

} // namespace Pelmora::EditorTests
