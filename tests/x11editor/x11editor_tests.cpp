// The editor in a real X11 window: the built bundle's editor over the
// installed reference unit, attached the way a Linux host attaches it (a
// window id and a plug frame with a run loop), read back pixel by pixel
// and driven with synthetic mouse input.
#include "x11testhost.h"

#include "support/hostedprocessor.h"

#include "base/source/fstreamer.h"
#include "platform/appkit.h"
#include "public.sdk/source/common/memorystream.h"
#include "platform/runloop.h"
#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;
using namespace std::chrono_literals;

constexpr Vst::ParamID kOscShapeID = 1; // the first slider of the Oscillator group
// Where that slider's track lies in the reference view at the editor's
// 800 by 700, measured from the view's upper left, where the editor places
// it in the host's window.
constexpr int kSliderLeft = 113;
constexpr int kSliderRight = 187;
constexpr int kSliderY = 82;
constexpr int kSliderTop = 74;
constexpr int kSliderBottom = 90;
constexpr int kOpenCloseCycles = 32;
// The title strip's arrow to the next preset, and where the preset's name is.
constexpr Vst::ParamID kPresetID = 0;
constexpr Vst::ParamID kCutoffID = 8;
constexpr int kNextPresetX = 776;
constexpr int kTitleY = 20;
constexpr int kPresetNameLeft = 590;
constexpr int kPresetNameRight = 760;

class X11EditorTest : public ::testing::TestWithParam<PluginClass>
{
protected:
    void SetUp () override
    {
        if (!hostWindow.isOpen ())
            GTEST_FAIL () << "no X server at DISPLAY (the test runs under run-under-xvfb.sh)";
        ASSERT_EQ (instance.initialize (), kResultOk);
        controller = instance.query<Vst::IEditController> ();
        processor = instance.query<Vst::IAudioProcessor> ();
        ASSERT_TRUE (controller && processor);
    }

    void TearDown () override
    {
        if (active)
        {
            processor->setProcessing (false);
            instance.component ()->setActive (false);
        }
    }

    void activate ()
    {
        Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample32, kTestBlockSize, kTestSampleRate};
        ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (instance.component ()->setActive (true), kResultOk);
        processor->setProcessing (true);
        active = true;
    }

    // Activates, processes one block and saves the state it is in.
    void activateAndSaveState (MemoryStream& saved)
    {
        activate ();
        outputPointsOfOneBlock ();
        ASSERT_EQ (instance.component ()->getState (&saved), kResultOk);
    }

    // The host's attach: its window's id as the parent.
    tresult attachToHostWindow (IPlugView& view)
    {
        // The window id travels as a pointer, as IPlugView::attached takes it.
        void* const parent =
            reinterpret_cast<void*> (uintptr_t (hostWindow.id ())); // NOLINT(performance-no-int-to-ptr)
        return view.attached (parent, kPlatformTypeX11EmbedWindowID);
    }

    IPtr<IPlugView> open ()
    {
        IPtr<IPlugView> view = owned (controller->createView (Vst::ViewType::kEditor));
        if (!view)
            return nullptr;
        EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        view->setFrame (frame.get ());
        EXPECT_EQ (attachToHostWindow (*view), kResultTrue);
        frame->turnFor (300ms);
        return view;
    }

    void close (IPtr<IPlugView>& view)
    {
        EXPECT_EQ (view->removed (), kResultOk);
        view->setFrame (nullptr);
        view = nullptr;
        frame->turnFor (30ms);
    }

    // The mouse drags the first slider from its start to its end, with the
    // host's run loop turning between the steps.
    void dragTheSliderToItsEnd ()
    {
        hostWindow.pressAt (kSliderLeft + 4, kSliderY);
        frame->turnFor (50ms);
        hostWindow.dragTo (kSliderRight - 4, kSliderY);
        frame->turnFor (50ms);
        hostWindow.releaseAt (kSliderRight - 4, kSliderY);
        frame->turnFor (150ms);
    }

    // The pixels of a rectangle of the host's window.
    std::vector<uint32_t> pixelsOf (int left, int top, int right, int bottom) const
    {
        const std::vector<uint32_t> all = hostWindow.pixels ();
        std::vector<uint32_t> area;
        if (all.empty ())
            return area;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                area.push_back (all[size_t (y) * size_t (hostWindow.width ()) + size_t (x)]);
        return area;
    }

    // The pixels of the slider's row.
    std::vector<uint32_t> sliderPixels () const
    {
        return pixelsOf (kSliderLeft - 2, kSliderTop, kSliderRight + 3, kSliderBottom);
    }

    std::vector<uint32_t> presetNamePixels () const
    {
        return pixelsOf (kPresetNameLeft, kTitleY - 12, kPresetNameRight, kTitleY + 12);
    }

    std::vector<ParameterPoint> outputPointsOfOneBlock ()
    {
        ProcessBlock block;
        EXPECT_EQ (processor->process (block.data), kResultOk);
        return block.outputPoints ();
    }

    PluginInstance instance {GetParam ()};
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<TestRunLoopFrame> frame = owned (new TestRunLoopFrame);
    X11HostWindow hostWindow {800, 700};
    bool active {false};
};

TEST_P (X11EditorTest, DrawsTheUnitsViewInTheHostsWindowAndRemovedTakesItOut)
{
    IPtr<IPlugView> view = open ();
    ASSERT_TRUE (view);
    EXPECT_EQ (hostWindow.children ().size (), 1u);
    EXPECT_GE (frame->handlerCount (), 2u); // the main queue's wake-up and the display
    EXPECT_EQ (frame->timerCount (), 1u);

    const std::vector<uint32_t> pixels = hostWindow.pixels ();
    ASSERT_FALSE (pixels.empty ());
    const std::set<uint32_t> colours (pixels.begin (), pixels.end ());
    // Panel, strips, boxes, tracks, keys and anti-aliased text: many colours,
    // none of which is the host window's white background.
    EXPECT_GT (colours.size (), 20u);
    EXPECT_NE (pixels[size_t (10 * hostWindow.width () + 10)], 0xffffffu);

    close (view);
    EXPECT_TRUE (hostWindow.children ().empty ());
    EXPECT_EQ (frame->handlerCount (), 0u);
    EXPECT_EQ (frame->timerCount (), 0u);
}

TEST_P (X11EditorTest, ADraggedSliderFollowsTheMouseReachesTheHostAndAHostChangeMovesItBack)
{
    MemoryStream saved;
    ASSERT_NO_FATAL_FAILURE (activateAndSaveState (saved));

    IPtr<IPlugView> view = open ();
    ASSERT_TRUE (view);
    const std::vector<uint32_t> before = sliderPixels ();
    ASSERT_FALSE (before.empty ());

    dragTheSliderToItsEnd ();

    const std::vector<uint32_t> dragged = sliderPixels ();
    EXPECT_NE (dragged, before) << "the slider was not drawn at its new value";

    bool reported = false;
    for (const ParameterPoint& point : outputPointsOfOneBlock ())
        if (point.id == kOscShapeID)
        {
            reported = true;
            EXPECT_GT (point.value, 0.85);
            EXPECT_EQ (point.sampleOffset, 0);
        }
    EXPECT_TRUE (reported) << "the drag did not reach the host as an output change";

    // The host restores the state it saved: the slider goes back.
    saved.seek (0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ (instance.component ()->setState (&saved), kResultOk);
    frame->turnFor (200ms);
    EXPECT_EQ (sliderPixels (), before);

    close (view);
}

// A plug frame without a run loop: the main queue would never run on the
// host's UI thread.
class FrameWithoutRunLoop : public FObject, public IPlugFrame
{
public:
    tresult PLUGIN_API resizeView (IPlugView*, ViewRect*) override { return kResultFalse; }
    OBJ_METHODS (FrameWithoutRunLoop, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE (IPlugFrame)
    END_DEFINE_INTERFACES (FObject)
    REFCOUNT_METHODS (FObject)
};

TEST_P (X11EditorTest, AHostWithoutARunLoopGetsNoEditor)
{
    const IPtr<IPlugFrame> frames[] = {nullptr, owned (new FrameWithoutRunLoop)};
    for (const IPtr<IPlugFrame>& withoutRunLoop : frames)
    {
        SCOPED_TRACE (withoutRunLoop ? "a frame without IRunLoop" : "no frame");
        IPtr<IPlugView> view = owned (controller->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (view);
        view->setFrame (withoutRunLoop.get ());
        EXPECT_EQ (attachToHostWindow (*view), kResultFalse);
        frame->turnFor (50ms);
        EXPECT_TRUE (hostWindow.children ().empty ());
        EXPECT_EQ (view->removed (), kResultOk);
    }
}

// A window id that names no window of the display (one the host has
// already destroyed, say) is refused, and nothing stays registered.
TEST_P (X11EditorTest, AWindowThatDoesNotExistIsRefused)
{
    IPtr<IPlugView> view = owned (controller->createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (view);
    view->setFrame (frame.get ());
    void* const noWindow =
        reinterpret_cast<void*> (uintptr_t (hostWindow.id () + 0x1000)); // NOLINT(performance-no-int-to-ptr)
    EXPECT_EQ (view->attached (noWindow, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ (frame->handlerCount (), 0u);
    EXPECT_EQ (frame->timerCount (), 0u);
    EXPECT_EQ (view->removed (), kResultOk);
    // The same editor embeds into a window that exists.
    EXPECT_EQ (attachToHostWindow (*view), kResultTrue);
    frame->turnFor (100ms);
    EXPECT_EQ (hostWindow.children ().size (), 1u);
    close (view);
}

TEST_P (X11EditorTest, AHostWindowDestroyedBeforeRemovedLeavesTheEditorWhole)
{
    IPtr<IPlugView> view = open ();
    ASSERT_TRUE (view);
    hostWindow.destroy ();
    frame->turnFor (100ms); // the editor's redraws and events meet a window that has gone
    close (view);
    EXPECT_EQ (frame->handlerCount (), 0u);
    EXPECT_EQ (frame->timerCount (), 0u);
}

TEST_P (X11EditorTest, TheTitleArrowChoosesTheNextPresetAndTheHostHearsOfIt)
{
    activate ();
    outputPointsOfOneBlock ();
    IPtr<IPlugView> view = open ();
    ASSERT_TRUE (view);
    const std::vector<uint32_t> before = presetNamePixels ();

    hostWindow.pressAt (kNextPresetX, kTitleY);
    hostWindow.releaseAt (kNextPresetX, kTitleY);
    frame->turnFor (300ms); // the unit names the preset on its own thread

    EXPECT_NE (presetNamePixels (), before) << "the preset's name was not drawn anew";
    bool reported = false;
    for (const ParameterPoint& point : outputPointsOfOneBlock ())
        if (point.id == kPresetID)
        {
            reported = true;
            EXPECT_GT (point.value, 0.0); // no longer the first preset
        }
    EXPECT_TRUE (reported) << "the preset change did not reach the host";
    close (view);
}

TEST_P (X11EditorTest, OpenAndCloseCyclesLeaveNoWindowBehind)
{
    for (int cycle = 0; cycle < kOpenCloseCycles; ++cycle)
    {
        IPtr<IPlugView> view = owned (controller->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (view);
        view->setFrame (frame.get ());
        ASSERT_EQ (attachToHostWindow (*view), kResultTrue);
        frame->turnFor (10ms);
        ASSERT_EQ (hostWindow.children ().size (), 1u) << "cycle " << cycle;
        close (view);
        ASSERT_TRUE (hostWindow.children ().empty ()) << "cycle " << cycle;
    }
    EXPECT_EQ (frame->handlerCount (), 0u);
}

// The editor's whole path on the host's UI thread while another thread
// processes block after block, as in a playing host.
TEST_P (X11EditorTest, TheEditorPathRunsWhileProcessing)
{
    activate ();
    std::atomic<bool> stop {false};
    std::atomic<int> blocks {0};
    std::thread processing ([&] () {
        ProcessBlock block;
        while (!stop.load ())
        {
            block.clear ();
            processor->process (block.data);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (1ms);
        }
    });
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        IPtr<IPlugView> view = open ();
        ASSERT_TRUE (view);
        hostWindow.pressAt (kSliderLeft + 4 + cycle * 10, kSliderY);
        hostWindow.dragTo (kSliderRight - 4 - cycle * 10, kSliderY);
        hostWindow.releaseAt (kSliderRight - 4 - cycle * 10, kSliderY);
        frame->turnFor (100ms);
        ViewRect smaller {0, 0, 700, 600};
        EXPECT_EQ (view->onSize (&smaller), kResultOk);
        frame->turnFor (50ms);
        close (view);
    }
    stop.store (true);
    processing.join ();
    EXPECT_GT (blocks.load (), 0);
    EXPECT_TRUE (hostWindow.children ().empty ());
}

// The unit's view shows what the unit plays, whatever moved it: a value the
// host sends in a processing call (which reaches the render alone, past the
// tree's observers), a preset the host chooses, a state the host restores.
TEST_P (X11EditorTest, TheViewFollowsWhatTheUnitPlaysWhateverMovedIt)
{
    MemoryStream saved;
    ASSERT_NO_FATAL_FAILURE (activateAndSaveState (saved));
    IPtr<IPlugView> view = open ();
    ASSERT_TRUE (view);
    const std::vector<uint32_t> before = hostWindow.pixels ();
    ASSERT_FALSE (before.empty ());

    // Within 200 ms of the host's run loop handlers running.
    auto processPoint = [this] (Vst::ParamID id, double value) {
        ProcessBlock block;
        block.addPoint (id, 0, value);
        EXPECT_EQ (processor->process (block.data), kResultOk);
    };
    processPoint (kCutoffID, 0.0);
    frame->turnFor (200ms);
    const std::vector<uint32_t> atLowestCutoff = hostWindow.pixels ();
    EXPECT_TRUE (atLowestCutoff != before) << "the cutoff the host sent is not shown";

    processPoint (kPresetID, 1.0);
    frame->turnFor (300ms); // the unit names the preset on its own thread
    EXPECT_TRUE (hostWindow.pixels () != atLowestCutoff) << "the preset the host chose is not shown";

    saved.seek (0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ (instance.component ()->setState (&saved), kResultOk);
    frame->turnFor (200ms);
    EXPECT_TRUE (hostWindow.pixels () == before) << "the restored state is not shown";
    close (view);
}

// Views of the platform measure from the lower left unless they are flipped
// (the default is not): in the window tree a subview's window sits its
// superview's height less its origin and its own height from the top.
TEST_P (X11EditorTest, AViewInASuperviewThatIsNotFlippedLiesWhereItsFrameSays)
{
    using namespace platform;
    StrongRef<NSView> host = NSView::initWithNativeWindow (uintptr_t (hostWindow.id ()));
    ASSERT_TRUE (host);
    StrongRef<NSView> container = NSView::initWithFrame (CGRectMake (40, 30, 400, 300));
    ASSERT_FALSE (container->isFlipped ());
    StrongRef<NSView> child = NSView::initWithFrame (CGRectMake (10, 20, 100, 50));
    container->addSubview (child.get ());
    host->addSubview (container.get ());
    frame->turnFor (50ms);

    const std::vector<xcb_window_t> containers = hostWindow.children ();
    ASSERT_EQ (containers.size (), 1u);
    const X11HostWindow::Geometry outer = hostWindow.geometryOf (containers[0]);
    EXPECT_EQ (outer.x, 40);
    EXPECT_EQ (outer.y, 30) << "the host's view is flipped";
    const std::vector<xcb_window_t> children = hostWindow.childrenOf (containers[0]);
    ASSERT_EQ (children.size (), 1u);
    const X11HostWindow::Geometry inner = hostWindow.geometryOf (children[0]);
    EXPECT_EQ (inner.x, 10);
    EXPECT_EQ (inner.y, 300 - 20 - 50);
    EXPECT_EQ (inner.width, 100);
    EXPECT_EQ (inner.height, 50);

    container->removeFromSuperview ();
    frame->turnFor (30ms);
    EXPECT_TRUE (hostWindow.children ().empty ());
}

// A host whose UI thread is not the process's first thread: the editor is
// created, attached, driven and closed on a thread of the host's own, which
// also turns the host's run loop, while the first thread only waits for it.
// The editor works there (while the view is shown, that thread serves as
// the main thread): it draws, follows the mouse, and once it is closed the
// first thread is the main thread again.
TEST_P (X11EditorTest, AHostWhoseUiThreadIsNotTheFirstThreadGetsAWorkingEditor)
{
    std::thread ui ([&] () {
        IPtr<IPlugView> view = open ();
        ASSERT_TRUE (view);
        EXPECT_EQ (hostWindow.children ().size (), 1u);
        const std::vector<uint32_t> pixels = hostWindow.pixels ();
        EXPECT_GT (std::set<uint32_t> (pixels.begin (), pixels.end ()).size (), 20u) << "the view was not drawn";

        const std::vector<uint32_t> before = sliderPixels ();
        dragTheSliderToItsEnd ();
        EXPECT_NE (sliderPixels (), before) << "the slider did not follow the mouse";
        close (view);
    });
    ui.join ();
    EXPECT_TRUE (hostWindow.children ().empty ());
    EXPECT_TRUE (platform::NSThread::isMainThread ());
}

// Carla's way: the view attached on the host's UI thread, its run loop's
// handlers called from a worker thread of the host's. Nothing of the view's
// can run on that thread; that is reported (in builds with the reports),
// once, and the view draws again as soon as the handlers come on the UI
// thread.
TEST_P (X11EditorTest, RunLoopHandlersOnAWorkerThreadAreReportedOnce)
{
    IPtr<IPlugView> view = owned (controller->createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (view);
    view->setFrame (frame.get ());
    ASSERT_EQ (attachToHostWindow (*view), kResultTrue);

    ::testing::internal::CaptureStderr ();
    std::thread worker ([&] () { frame->turnFor (300ms); });
    worker.join ();
    const std::string reports = ::testing::internal::GetCapturedStderr ();
    const std::string report = "Pelmora: host misbehaving: Linux::IRunLoop handler called on a thread other than";
#if PELMORA_HOST_MISBEHAVIOUR_REPORTS
    EXPECT_NE (reports.find (report), std::string::npos) << reports;
    EXPECT_EQ (reports.find (report), reports.rfind (report)) << "reported more than once: " << reports;
#else
    EXPECT_EQ (reports.find (report), std::string::npos) << reports;
#endif

    frame->turnFor (300ms);
    const std::vector<uint32_t> pixels = hostWindow.pixels ();
    EXPECT_GT (std::set<uint32_t> (pixels.begin (), pixels.end ()).size (), 20u) << "the view was not drawn";
    close (view);
    EXPECT_TRUE (hostWindow.children ().empty ());
}

INSTANTIATE_TEST_SUITE_P (Classes, X11EditorTest, ::testing::ValuesIn (expectedPluginClasses ()),
                          [] (const auto& paramInfo) { return pluginClassTestName (paramInfo.param); });

} // namespace
} // namespace Pelmora::Test
