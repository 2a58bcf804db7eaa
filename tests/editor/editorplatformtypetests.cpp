// Which platform types the editor accepts, and the line it writes to
// standard output for every query.
#include "editorfixture.h"

#include <string>

namespace Pelmora::EditorTests {
namespace {

using namespace Steinberg;

// Drives isPlatformTypeSupported on a host thread and checks both the answer and the exact text it
// prints. query makes a fresh editor for each type, captures standard output around one call and
// returns the pair; the table test and the null test build on it. The last test keeps one editor
// for three calls, so state carried from one query to the next would show in the output.
struct PlatformTypeCase
{
    const char* type;
    tresult expected;
};

// The near misses differ from NSView in case, by a space at either end or by one letter, so a
// prefix or case-blind comparison would fail here.
const PlatformTypeCase kPlatformTypeCases[] = {
    {kPlatformTypeNSView, kResultTrue},
    {"nsview", kResultFalse},
    {"NSVIEW", kResultFalse},
    {"NSView ", kResultFalse},
    {" NSView", kResultFalse},
    {"NSVie", kResultFalse},
    {"NSViews", kResultFalse},
    {"", kResultFalse},
    {kPlatformTypeHWND, kResultFalse},
    {kPlatformTypeHIView, kResultFalse},
    {kPlatformTypeUIView, kResultFalse},
    {kPlatformTypeX11EmbedWindowID, kResultFalse},
};

class EditorPlatformTypeTest : public EditorOnHostThreadTest
{
protected:
    // The query's result and what it wrote to standard output.
    std::pair<tresult, std::string> query (const char* type)
    {
        auto editor = makeEditor ();
        // Neither of the expected values, so a call that never ran cannot pass.
        tresult result = kInternalError;
        ::testing::internal::CaptureStdout ();
        runAsHost (hostThread, [&] () { result = editor->isPlatformTypeSupported (type); });
        return {result, ::testing::internal::GetCapturedStdout ()};
    }
};

TEST_P (EditorPlatformTypeTest, AcceptsExactlyNSViewAndWritesOneLinePerQuery)
{
    for (const auto& c : kPlatformTypeCases)
    {
        SCOPED_TRACE (std::string ("type \"") + c.type + "\"");
        const auto [result, output] = query (c.type);
        EXPECT_EQ (result, c.expected);
        EXPECT_EQ (output, std::string ("platform:") + c.type + "\n");
    }
}

TEST_P (EditorPlatformTypeTest, RefusesANullTypeAndSaysSo)
{
    // Null stays out of the table because the loop there builds a std::string from the type, which
    // must not be null.
    const auto [result, output] = query (nullptr);
    EXPECT_EQ (result, kResultFalse);
    EXPECT_EQ (output, "platform:(null)\n");
}

TEST_P (EditorPlatformTypeTest, RepeatedQueriesWriteALineEach)
{
    auto editor = makeEditor ();
    ::testing::internal::CaptureStdout ();
    runAsHost (hostThread, [&] () {
        editor->isPlatformTypeSupported (kPlatformTypeNSView);
        editor->isPlatformTypeSupported (kPlatformTypeHWND);
        editor->isPlatformTypeSupported (kPlatformTypeNSView);
    });
    EXPECT_EQ (::testing::internal::GetCapturedStdout (), "platform:NSView\nplatform:HWND\nplatform:NSView\n");
}

PELMORA_INSTANTIATE_ON_HOST_THREADS (EditorPlatformTypeTest);

} // namespace
} // namespace Pelmora::EditorTests
