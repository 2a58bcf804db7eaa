// The editor tests' fixture: a HostedUnit with the view fake loaded, a
// stand-in window for the host, and the host's calls on a chosen thread.
#pragma once

#include "editor/editorview.h"
#include "hostedunit/hostedunit.h"
#include "hostthread.h"

#include "base/source/fobject.h"
#include "fakeunits/fakeunitregistration.h"
#include "platform/appkit.h"

#include <gtest/gtest.h>

#include <memory>

namespace Pelmora::EditorTests {

// Short enough for the tests of a unit that never answers.
constexpr int32_t kShortViewRequestTimeoutMs = 300;
constexpr platform::CGRect kHostWindowFrame {{100, 100}, {1024, 768}};

using FakeUnits::ViewAnswer;

class EditorTest : public ::testing::Test
{
protected:
    EditorTest ();

    // Registers a fake unit that answers view requests so, and loads it
    // into hostedUnit.
    void loadFakeUnit (ViewAnswer answer = ViewAnswer::AtOnce);
    // Loads whatever is registered for the plug-in's component.
    void loadRegisteredUnit ();
    // The loaded fake (alive while hostedUnit holds it).
    FakeUnits::FakeUnit& unit () const;
    // The view of the controller the fake delivered last.
    platform::NSView* lastView () const;
    // The frame the fake gives its views, before the editor sizes them.
    platform::CGRect unsizedViewFrame () const;
    Steinberg::IPtr<AUv3VST3EditorView> makeEditor (int32_t viewRequestTimeoutMs = kShortViewRequestTimeoutMs);

    // The host's calls, on hostThread.
    Steinberg::tresult attach (AUv3VST3EditorView& editor, platform::NSView* parent);
    Steinberg::tresult remove (AUv3VST3EditorView& editor);
    Steinberg::tresult resize (AUv3VST3EditorView& editor, Steinberg::ViewRect* newSize);
    // Attaches, lets the sizing posted meanwhile run, and returns the view
    // the fake delivered last (null when it delivered none).
    platform::NSView* attachAndSettle (AUv3VST3EditorView& editor, platform::NSView* parent);
    // Releases the host's reference on hostThread.
    void destroy (Steinberg::IPtr<AUv3VST3EditorView>& editor);

    platform::NSView* contentView () const { return window->contentView (); }
    // A parent as large as the whole window, inside its content view.
    platform::StrongRef<platform::NSView> makeWindowFillingParent () const;

    HostThread hostThread {HostThread::Main};
    std::unique_ptr<FakeUnits::FakeUnitRegistration> registration;
    HostedUnit hostedUnit;
    platform::StrongRef<platform::NSWindow> window;
};

// The same tests with the host calling from the main thread and from a
// thread of its own.
class EditorOnHostThreadTest : public EditorTest, public ::testing::WithParamInterface<HostThread>
{
protected:
    EditorOnHostThreadTest () { hostThread = GetParam (); }
};

std::string hostThreadParamName (const ::testing::TestParamInfo<HostThread>& info);

#define PELMORA_INSTANTIATE_ON_HOST_THREADS(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P (HostThreads, suite, ::testing::Values (HostThread::Main, HostThread::Other),           \
                              hostThreadParamName)

// Lets what was posted to the main queue run. Call on the main thread.
void settleMainQueue ();

// The view's frame, for readable comparisons.
::testing::AssertionResult frameIs (const platform::NSView* view, const platform::CGRect& expected);
platform::CGRect editorRectAsFrame (Steinberg::int32 width, Steinberg::int32 height);
bool hasSubviews (const platform::NSView* parent);
bool onlySubviewIs (const platform::NSView* parent, const platform::NSView* view);

} // namespace Pelmora::EditorTests
