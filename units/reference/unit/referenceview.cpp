#include "referenceview.h"

#include "engine/parametertable.h"

#include "platform/coregraphics.h"
#include "platform/dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Pelmora::reference {

namespace {

using namespace platform;

constexpr CGFloat kMargin = 12;
constexpr CGFloat kTitleHeight = 40;
constexpr CGFloat kKeyboardHeight = 84;
constexpr int kGroupColumns = 3;
constexpr CGFloat kGroupHeaderHeight = 20;
constexpr CGFloat kSliderRowHeight = 20;
// Shares of a group box's width: the name, the track, the value.
constexpr CGFloat kSliderNameShare = 0.4;
constexpr CGFloat kSliderValueShare = 0.3;
constexpr CGFloat kArrowWidth = 24;
constexpr CGFloat kPresetNameWidth = 170;
constexpr int kKeyboardWhiteKeys = 21; // three octaves from C
constexpr const char* kFont = "sans-serif";
constexpr const char* kTitleText = "Pelmora Reference";
constexpr const char* kChannelControlsGroup = "channelControls";

struct Color
{
    CGFloat red, green, blue;
};
constexpr Color kBackground {0.13, 0.14, 0.17};
constexpr Color kTitleStrip {0.20, 0.22, 0.28};
constexpr Color kGroupBox {0.18, 0.19, 0.23};
constexpr Color kText {0.90, 0.91, 0.94};
constexpr Color kDimText {0.62, 0.65, 0.72};
constexpr Color kTrack {0.09, 0.10, 0.12};
constexpr Color kFill {0.95, 0.55, 0.18};
constexpr Color kWhiteKey {0.94, 0.94, 0.92};
constexpr Color kBlackKey {0.08, 0.08, 0.09};

void fill (CGContextRef context, const Color& color, CGRect rect)
{
    CGContextSetRGBFillColor (context, color.red, color.green, color.blue, 1);
    CGContextFillRect (context, rect);
}

void text (CGContextRef context, const Color& color, CGFloat size, CGFloat x, CGFloat y, const std::string& words)
{
    CGContextSetRGBFillColor (context, color.red, color.green, color.blue, 1);
    CGContextSelectFont (context, kFont, size, kCGEncodingMacRoman);
    CGContextShowTextAtPoint (context, x, y, words.c_str (), words.size ());
}

bool contains (const CGRect& rect, const CGPoint& point)
{
    return point.x >= rect.origin.x && point.x < rect.origin.x + rect.size.width && point.y >= rect.origin.y &&
           point.y < rect.origin.y + rect.size.height;
}

std::string valueText (const AUParameter& parameter, AUValue value)
{
    char buffer[32];
    const char* unit = parameter.unitName () ? parameter.unitName ()->UTF8String () : "";
    const AUValue magnitude = std::fabs (value);
    const int decimals = magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : 2;
    std::snprintf (buffer, sizeof buffer, "%.*f%s%s", decimals, double (value), *unit ? " " : "", unit);
    return buffer;
}

// One slider: its parameter and where its track is, in the panel's
// (flipped) coordinates.
struct Slider
{
    StrongRef<AUParameter> parameter;
    CGRect row;
    CGRect track;
};

struct Group
{
    std::string name;
    CGRect box;
};

// How often the open panel looks at the values the unit plays.
constexpr int64_t kValueCheckIntervalMs = 50;

class ReferencePanel;

// What the tree's observer and the value checks share with the main thread:
// the panel while it exists. Every side touches it on the main thread only.
struct PanelLink
{
    ReferencePanel* panel {nullptr};
};

class ReferencePanel final : public NSView
{
public:
    static StrongRef<ReferencePanel> make (StrongRef<AUParameterTree> tree, std::shared_ptr<UnitParameters> parameters)
    {
        return StrongRef<ReferencePanel>::adopt (new ReferencePanel (std::move (tree), std::move (parameters)));
    }

    ~ReferencePanel () override
    {
        link->panel = nullptr;
        // No call of the observer is running once this returns.
        tree->removeParameterObserver (observerToken);
    }

    bool isFlipped () const override { return true; }

    // Draws again when a value the unit plays, or its preset's name, is no
    // longer what the panel shows. The tree's observers hear only of values
    // set through the tree; values scheduled for the render (a host's
    // automation) reach the unit without them, and show here.
    void checkShownValues ()
    {
        if (!hasNativeWindow () || needsDisplay ())
            return;
        bool changed = shownValues.size () != sliders.size () ||
                       (parameters && parameters->presetName () != shownPresetName);
        for (size_t index = 0; index < sliders.size () && !changed; ++index)
            changed = sliders[index].parameter->value () != shownValues[index];
        if (changed)
            setNeedsDisplay (true);
    }

    void drawRect (CGRect /*dirtyRect*/) override
    {
        CGContextRef context = NSGraphicsContext::currentContext ()->CGContext ();
        const CGRect bounds = this->bounds ();
        layOut ();
        shownValues.clear ();
        fill (context, kBackground, bounds);
        drawTitle (context, bounds);
        for (const Group& group : groups)
        {
            fill (context, kGroupBox, group.box);
            text (context, kDimText, 11, group.box.origin.x + 6, group.box.origin.y + 14, group.name);
        }
        for (const Slider& slider : sliders)
            drawSlider (context, slider);
        drawKeyboard (context, bounds);
    }

    void mouseDown (const NSEvent& event) override
    {
        const CGPoint point = convertPointFromView (event.locationInWindow (), nullptr);
        layOut ();
        if (contains (previousPresetArrow (), point))
            return stepPreset (-1);
        if (contains (nextPresetArrow (), point))
            return stepPreset (1);
        dragged = nullptr;
        for (Slider& slider : sliders)
            if (contains (slider.row, point))
                dragged = &slider;
        if (dragged)
            dragTo (point);
    }

    void mouseDragged (const NSEvent& event) override
    {
        if (dragged)
            dragTo (convertPointFromView (event.locationInWindow (), nullptr));
    }

    void mouseUp (const NSEvent& event) override
    {
        mouseDragged (event);
        dragged = nullptr;
    }

private:
    ReferencePanel (StrongRef<AUParameterTree> parameterTree, std::shared_ptr<UnitParameters> unitParameters)
    : NSView (CGRectMake (0, 0, kViewWidth, kViewHeight))
    , tree (std::move (parameterTree))
    , parameters (std::move (unitParameters))
    , link (std::make_shared<PanelLink> ())
    {
        link->panel = this;
        // Any thread: the drawing is moved to the main thread, and dropped
        // there when the panel has gone meanwhile.
        observerToken = tree->tokenByAddingParameterObserver ([link = link] (AUParameterAddress, AUValue) {
            dispatch_async (dispatch_get_main_queue (), [link] () {
                if (link->panel)
                    link->panel->setNeedsDisplay (true);
            });
        });
        scheduleValueCheck (link);
    }

    // Checks the shown values on the main thread every interval, for as long
    // as the panel exists; the main queue runs while a host shows the view.
    static void scheduleValueCheck (const std::shared_ptr<PanelLink>& link)
    {
        dispatch_after (dispatch_time (DISPATCH_TIME_NOW, kValueCheckIntervalMs * NSEC_PER_MSEC),
                        dispatch_get_main_queue (), [link] () {
                            if (!link->panel)
                                return;
                            link->panel->checkShownValues ();
                            scheduleValueCheck (link);
                        });
    }

    // The preset is chosen in the title strip, so a group of the preset
    // alone gets no box.
    static bool isSlider (const AUParameterNode& node)
    {
        const auto* parameter = dynamic_cast<const AUParameter*> (&node);
        return parameter && parameter->address () != kPreset;
    }

    static bool hasSliders (const AUParameterGroup& group)
    {
        return std::any_of (group.children ().begin (), group.children ().end (),
                            [] (const StrongRef<AUParameterNode>& node) { return isSlider (*node); });
    }

    // Lays the boxes and sliders out for the view's present size.
    void layOut ()
    {
        const CGSize size = bounds ().size;
        if (size.width == laidOutSize.width && size.height == laidOutSize.height)
            return;
        laidOutSize = size;
        groups.clear ();
        sliders.clear ();
        dragged = nullptr;
        std::vector<AUParameterGroup*> globalGroups;
        for (const StrongRef<AUParameterNode>& node : tree->children ())
            if (auto* group = dynamic_cast<AUParameterGroup*> (node.get ()))
                if (std::string (group->identifier ()->UTF8String ()) != kChannelControlsGroup && hasSliders (*group))
                    globalGroups.push_back (group);

        const CGFloat top = kTitleHeight + kMargin;
        const CGFloat bottom = size.height - kKeyboardHeight - kMargin;
        const int rows = int ((globalGroups.size () + kGroupColumns - 1) / kGroupColumns);
        const CGFloat columnWidth = (size.width - kMargin * (kGroupColumns + 1)) / kGroupColumns;
        const CGFloat rowHeight = rows > 0 ? (bottom - top - kMargin * (rows - 1)) / rows : 0;
        for (size_t index = 0; index < globalGroups.size (); ++index)
        {
            const int column = int (index) % kGroupColumns;
            const int row = int (index) / kGroupColumns;
            const CGRect box = CGRectMake (kMargin + column * (columnWidth + kMargin),
                                           top + row * (rowHeight + kMargin), columnWidth, rowHeight);
            groups.push_back ({globalGroups[index]->displayName ()->UTF8String (), box});
            CGFloat y = box.origin.y + kGroupHeaderHeight;
            for (const StrongRef<AUParameterNode>& node : globalGroups[index]->children ())
            {
                if (!isSlider (*node))
                    continue;
                auto* parameter = static_cast<AUParameter*> (node.get ());
                const CGRect rowRect = CGRectMake (box.origin.x, y, box.size.width, kSliderRowHeight);
                const CGFloat nameWidth = box.size.width * kSliderNameShare;
                const CGFloat valueWidth = box.size.width * kSliderValueShare;
                const CGRect track =
                    CGRectMake (box.origin.x + nameWidth, y + 6, box.size.width - nameWidth - valueWidth, 8);
                sliders.push_back ({StrongRef<AUParameter>::retain (parameter), rowRect, track});
                y += kSliderRowHeight;
            }
        }
    }

    CGRect nextPresetArrow () const
    {
        return CGRectMake (bounds ().size.width - kMargin - kArrowWidth, 8, kArrowWidth, kTitleHeight - 16);
    }
    CGRect previousPresetArrow () const
    {
        return CGRectMake (nextPresetArrow ().origin.x - kPresetNameWidth - kArrowWidth, 8, kArrowWidth,
                           kTitleHeight - 16);
    }

    void drawTitle (CGContextRef context, const CGRect& bounds)
    {
        fill (context, kTitleStrip, CGRectMake (0, 0, bounds.size.width, kTitleHeight));
        text (context, kText, 16, kMargin, 26, kTitleText);
        fill (context, kGroupBox, previousPresetArrow ());
        fill (context, kGroupBox, nextPresetArrow ());
        text (context, kText, 14, previousPresetArrow ().origin.x + 7, 25, "<");
        text (context, kText, 14, nextPresetArrow ().origin.x + 8, 25, ">");
        const std::string name = parameters ? parameters->presetName () : std::string ();
        shownPresetName = name;
        text (context, kText, 13, previousPresetArrow ().origin.x + kArrowWidth + 10, 25, name);
    }

    void drawSlider (CGContextRef context, const Slider& slider)
    {
        const AUParameter& parameter = *slider.parameter;
        const AUValue value = parameter.value ();
        shownValues.push_back (value);
        const AUValue span = parameter.maxValue () - parameter.minValue ();
        const CGFloat position = span > 0 ? std::clamp (CGFloat ((value - parameter.minValue ()) / span), 0.0, 1.0)
                                          : 0;
        const CGFloat baseline = slider.row.origin.y + 14;
        text (context, kText, 10, slider.row.origin.x + 6, baseline, parameter.displayName ()->UTF8String ());
        fill (context, kTrack, slider.track);
        CGRect filled = slider.track;
        filled.size.width *= position;
        fill (context, kFill, filled);
        // The handle: a bar at the value's position.
        fill (context, kText,
              CGRectMake (filled.origin.x + filled.size.width - 1.5, slider.track.origin.y - 3, 3,
                          slider.track.size.height + 6));
        text (context, kDimText, 10, slider.track.origin.x + slider.track.size.width + 6, baseline,
              valueText (parameter, value));
    }

    void drawKeyboard (CGContextRef context, const CGRect& bounds)
    {
        const CGFloat top = bounds.size.height - kKeyboardHeight + 8;
        const CGFloat height = kKeyboardHeight - 16;
        const CGFloat keyWidth = (bounds.size.width - 2 * kMargin) / kKeyboardWhiteKeys;
        for (int key = 0; key < kKeyboardWhiteKeys; ++key)
            fill (context, kWhiteKey, CGRectMake (kMargin + key * keyWidth + 1, top, keyWidth - 2, height));
        // Black keys after C, D, F, G and A of each octave.
        static constexpr bool kBlackAfter[7] = {true, true, false, true, true, true, false};
        for (int key = 0; key < kKeyboardWhiteKeys - 1; ++key)
            if (kBlackAfter[key % 7])
                fill (context, kBlackKey,
                      CGRectMake (kMargin + (key + 1) * keyWidth - keyWidth * 0.3, top, keyWidth * 0.6, height * 0.6));
    }

    void dragTo (const CGPoint& point)
    {
        AUParameter& parameter = *dragged->parameter;
        const CGFloat position =
            std::clamp ((point.x - dragged->track.origin.x) / dragged->track.size.width, 0.0, 1.0);
        const AUValue value =
            AUValue (parameter.minValue () + position * (parameter.maxValue () - parameter.minValue ()));
        if (value != parameter.value ())
            parameter.setValue (value, observerToken);
        setNeedsDisplay (true);
    }

    void stepPreset (int step)
    {
        AUParameter* preset = tree->parameterWithAddress (kPreset);
        if (!preset)
            return;
        const int count = int (preset->maxValue ()) + 1;
        const int next = ((int (std::lround (preset->value ())) + step) % count + count) % count;
        preset->setValue (AUValue (next), observerToken);
        setNeedsDisplay (true);
    }

    StrongRef<AUParameterTree> tree;
    std::shared_ptr<UnitParameters> parameters;
    std::shared_ptr<PanelLink> link;
    AUParameterObserverToken observerToken {nullptr};
    std::vector<Group> groups;
    std::vector<Slider> sliders;
    CGSize laidOutSize {-1, -1};
    Slider* dragged {nullptr};
    // What the last drawing showed: each slider's value, the preset's name.
    std::vector<AUValue> shownValues;
    std::string shownPresetName;
};

} // namespace

StrongRef<NSViewController> makeReferenceViewController (StrongRef<AUParameterTree> tree,
                                                         std::shared_ptr<UnitParameters> parameters)
{
    StrongRef<NSView> panel;
    if (tree)
        panel = ReferencePanel::make (std::move (tree), std::move (parameters));
    else
        panel = NSView::initWithFrame (CGRectMake (0, 0, kViewWidth, kViewHeight));
    return NSViewController::initWithView (std::move (panel), CGSize {kViewWidth, kViewHeight});
}

} // namespace Pelmora::reference
