// Which platform types the editor accepts, and the line it writes to
// standard output for every query.
#include "editorfixture.h"

#include <cstdint>
#include <string>

namespace Pelmora::EditorTests {
namespace {

using namespace Steinberg;

struct PlatformTypeCase
{
    const char* type;
    tresult expected;
};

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
#if defined(__linux__)
    // The host's window on Linux.
    {kPlatformTypeX11EmbedWindowID, kResultTrue},
    {"x11embedwindowid", kResultFalse},
    {"X11EmbedWindowID ", kResultFalse},
#else
    {kPlatformTypeX11EmbedWindowID, kResultFalse},
#endif
};

class EditorPlatformTypeTest : public EditorOnHostThreadTest
{
protected:
    // The query's result and what it wrote to standard output.
    std::pair<tresult, std::string> query (const char* type)
    {
        auto editor = makeEditor ();
        tresult result = kInternalError;
        ::testing::internal::CaptureStdout ();
        runAsHost (hostThread, [&] () { result = editor->isPlatformTypeSupported (type); });
        return {result, ::testing::internal::GetCapturedStdout ()};
    }
};

TEST_P (EditorPlatformTypeTest, AcceptsExactlyItsTypesAndWritesOneLinePerQuery)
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

// Hosts such as JUCE's attach without asking first. A parent of another type
// (an X11 window id is a number, not a view) must be refused untouched, and
// so must a null type, and an X11 window from a host that offers
// no run loop for the main queue; removed after a refusal is harmless.
TEST_P (EditorPlatformTypeTest, AttachedRefusesWhatItCannotEmbedWithoutTouchingIt)
{
    loadFakeUnit ();
    struct RefusedAttach
    {
        const char* label;
        void* parent;
        const char* type;
    };
    // An X11 window id: a small number that would crash if read as a view.
    void* const x11WindowId = reinterpret_cast<void*> (uintptr_t {0x3a00007}); // NOLINT(performance-no-int-to-ptr)
    const RefusedAttach cases[] = {
        {"X11 window id without a host run loop", x11WindowId, kPlatformTypeX11EmbedWindowID},
        {"a view under another type's name", contentView (), kPlatformTypeHWND},
        {"null type", contentView (), nullptr},
        {"null parent and type", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto editor = makeEditor ();
        tresult attached = kInternalError;
        tresult removed = kInternalError;
        runAsHost (hostThread, [&] () {
            attached = editor->attached (c.parent, c.type);
            removed = editor->removed ();
        });
        EXPECT_EQ (attached, kResultFalse);
        EXPECT_EQ (removed, kResultOk);
        EXPECT_EQ (unit ().viewRequestCount (), 0);
        EXPECT_FALSE (hasSubviews (contentView ()));
    }
    // Given what it supports, an editor of the same unit embeds as before.
    auto editor = makeEditor ();
    EXPECT_NE (attachAndSettle (*editor, contentView ()), nullptr);
    EXPECT_EQ (unit ().viewRequestCount (), 1);
    EXPECT_EQ (remove (*editor), kResultOk);
}

PELMORA_INSTANTIATE_ON_HOST_THREADS (EditorPlatformTypeTest);

} // namespace
} // namespace Pelmora::EditorTests
