// A time limit for every test of a GoogleTest program: a test that runs
// longer than its limit (a wait that never ends, a deadlock) stops the
// program with a message naming it, instead of hanging until the test
// runner's own limit, which is far longer. Compiled into each test program
// (tests/CMakeLists.txt), it registers itself before main runs.
//
// The limit is kTestTimeLimitSeconds, times kSanitizerSlowdown in the
// sanitizer builds; PELMORA_TEST_TIME_LIMIT_SECONDS overrides it (0: none).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Far above the longest test of the suite (seconds in a release build), far
// below the runner's limit.
constexpr double kTestTimeLimitSeconds = 60.0;
#if defined(PELMORA_TEST_UNDER_SANITIZER)
constexpr double kSanitizerSlowdown = 5.0;
#else
constexpr double kSanitizerSlowdown = 1.0;
#endif

double timeLimitSeconds ()
{
    if (const char* text = std::getenv ("PELMORA_TEST_TIME_LIMIT_SECONDS"))
    {
        char* end = nullptr;
        const double seconds = std::strtod (text, &end);
        if (end != text && *end == '\0' && seconds >= 0)
            return seconds;
    }
    return kTestTimeLimitSeconds * kSanitizerSlowdown;
}

// The watching thread and what it watches; made once and never destroyed,
// as the thread runs up to the program's end.
class Watch
{
public:
    explicit Watch (double seconds) : limit (seconds)
    {
        std::thread ([this] { watch (); }).detach ();
    }

    void start (std::string testName)
    {
        std::lock_guard<std::mutex> lock (mutex);
        name = std::move (testName);
        deadline = std::chrono::steady_clock::now () +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration> (limit);
        running = true;
        changed.notify_all ();
    }

    void end ()
    {
        std::lock_guard<std::mutex> lock (mutex);
        running = false;
        changed.notify_all ();
    }

private:
    [[noreturn]] void stop ()
    {
        const std::string message = "\n" + name + " ran longer than its limit of " +
                                    std::to_string (int (limit.count ())) + " s and was stopped\n";
        // write(2): the test's own threads may hold any lock.
        [[maybe_unused]] const ssize_t written = ::write (STDERR_FILENO, message.data (), message.size ());
        std::_Exit (EXIT_FAILURE);
    }

    void watch ()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            if (!running)
                changed.wait (lock);
            else if (std::chrono::steady_clock::now () >= deadline)
                stop ();
            else
                changed.wait_until (lock, deadline);
        }
    }

    const std::chrono::duration<double> limit;
    std::mutex mutex;
    std::condition_variable changed;
    std::string name;
    std::chrono::steady_clock::time_point deadline;
    bool running {false};
};

class TestTimeLimit final : public testing::EmptyTestEventListener
{
public:
    explicit TestTimeLimit (Watch& watching) : watch (watching) {}

    void OnTestStart (const testing::TestInfo& test) override
    {
        watch.start (std::string (test.test_suite_name ()) + "." + test.name ());
    }
    void OnTestEnd (const testing::TestInfo& /*test*/) override { watch.end (); }

private:
    Watch& watch;
};

[[maybe_unused]] const bool registered = [] {
    const double seconds = timeLimitSeconds ();
    if (seconds > 0)
        testing::UnitTest::GetInstance ()->listeners ().Append (new TestTimeLimit (*new Watch (seconds)));
    return true;
}();

} // namespace
