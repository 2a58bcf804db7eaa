#include "referenceview.h"

#include "slidermapping.h"

#include "engine/parametertable.h"

#include "platform/coregraphics.h"
#include "platform/dispatch.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace Pelmora::reference {

namespace {

using namespace platform;

constexpr CGFloat kMargin = 12;
constexpr CGFloat kTitleHeight = 40;
// The keyboard takes what the groups leave, within these heights.
constexpr CGFloat kSmallestKeyboardHeight = 84;
constexpr CGFloat kLargestKeyboardHeight = 200;
constexpr int kGroupColumns = 3;
constexpr CGFloat kGroupHeaderHeight = 20;
constexpr CGFloat kGroupPadding = 6; // below a group's last slider
// A slider's row: its name, track and value take the first 20 points; rows
// spread out up to the largest pitch when the view has the room.
constexpr CGFloat kSmallestRowPitch = 20;
constexpr CGFloat kLargestRowPitch = 34;
// Shares of a group box's width: the name, the track, the value.
constexpr CGFloat kSliderNameShare = 0.4;
// The track gets what the two shares leave, 0.3 of the width: a box 200 wide gives the name 80,
// the track 60 and the value 60.
constexpr CGFloat kSliderValueShare = 0.3;
constexpr CGFloat kArrowWidth = 24;
constexpr CGFloat kPresetNameWidth = 170;
constexpr int kKeyboardWhiteKeys = 21; // three octaves from C
constexpr const char* kFont = "sans-serif";
constexpr const char* kTitleText = "Pelmora Reference";
constexpr const char* kChannelControlsGroup = "channelControls";

// Components run from 0 to 1. The drawing helpers add an alpha of 1, so whatever is drawn later
// fully covers what lies beneath it.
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

// Sets the colour on every call, as text does, so no drawing step depends on the colour an earlier
// one left in the context.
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

// The value's font size: 10 points, or smaller down to 8 where a long value
// ("2.00 semitones") would run past its box.
CGFloat fittingFontSize (CGContextRef context, const std::string& words, CGFloat room)
{
    constexpr CGFloat kSizes[] = {10, 9, 8};
    for (const CGFloat size : kSizes)
    {
        CGContextSelectFont (context, kFont, size, kCGEncodingMacRoman);
        if (CGContextTextWidth (context, words.c_str (), words.size ()) <= room)
            return size;
    }
    return kSizes[std::size (kSizes) - 1];
}

// The right and bottom edges are outside, so a point on the border of two stacked rows belongs to
// the lower one only: with rows at 72 to 92 and 92 to 112, y = 92 hits the second.
bool contains (const CGRect& rect, const CGPoint& point)
{
    return point.x >= rect.origin.x && point.x < rect.origin.x + rect.size.width && point.y >= rect.origin.y &&
           point.y < rect.origin.y + rect.size.height;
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

// A group of the tree with the parameters it shows as sliders.
struct GroupContents
{
    std::string name;
    std::vector<AUParameter*> sliders;
};

// The groups in columns: the first kGroupColumns in tree order, one per
// column, then each further one under the column that is shortest so far,
// so that the columns come out about as long as each other.
std::vector<std::vector<const GroupContents*>> arrangeInColumns (const std::vector<GroupContents>& groups)
{
    std::vector<std::vector<const GroupContents*>> columns (kGroupColumns);
    std::vector<size_t> rows (kGroupColumns, 0);
    for (size_t index = 0; index < groups.size (); ++index)
    {
        const size_t column = index < size_t (kGroupColumns)
                                  ? index
                                  : size_t (std::min_element (rows.begin (), rows.end ()) - rows.begin ());
        columns[column].push_back (&groups[index]);
        rows[column] += groups[index].sliders.size ();
    }
    return columns;
}

// A column's height without its slider rows: headers, paddings and the
// margins between its groups.
CGFloat fixedHeight (const std::vector<const GroupContents*>& column)
{
    const auto count = CGFloat (column.size ());
    return count * (kGroupHeaderHeight + kGroupPadding) + std::max<CGFloat> (count - 1, 0) * kMargin;
}

size_t rowCount (const std::vector<const GroupContents*>& column)
{
    size_t rows = 0;
    for (const GroupContents* group : column)
        rows += group->sliders.size ();
    return rows;
}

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
        // Redraw blocks already queued on the main queue hold the link by shared_ptr and may run
        // after this object is gone; the null pointer makes them do nothing.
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
        // A press may arrive after a resize but before the next drawing, so the rows are brought
        // up to date before they are tested.
        layOut ();
        if (contains (previousPresetArrow (), point))
            return stepPreset (-1);
        if (contains (nextPresetArrow (), point))
            return stepPreset (1);
        dragged = nullptr;
        // The whole row takes the press, not just the track. As dragTo clamps, a press on the name
        // sets the minimum and one on the value text sets the maximum.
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
        // The release position counts as a last drag step, so it has to be applied before dragged
        // is cleared.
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

    // The tree's groups of global parameters that have sliders, with them.
    std::vector<GroupContents> shownGroups () const
    {
        std::vector<GroupContents> shown;
        for (const StrongRef<AUParameterNode>& node : tree->children ())
            if (auto* group = dynamic_cast<AUParameterGroup*> (node.get ()))
                if (std::string (group->identifier ()->UTF8String ()) != kChannelControlsGroup && hasSliders (*group))
                {
                    GroupContents contents {group->displayName ()->UTF8String (), {}};
                    for (const StrongRef<AUParameterNode>& child : group->children ())
                        if (isSlider (*child))
                            contents.sliders.push_back (static_cast<AUParameter*> (child.get ()));
                    shown.push_back (std::move (contents));
                }
        return shown;
    }

    // Lays the boxes and sliders out for the view's present size: the groups
    // in columns, each box as tall as its sliders, their rows spread out as
    // far as the height allows, and the keyboard in what is left below.
    void layOut ()
    {
        const CGSize size = bounds ().size;
        if (size.width == laidOutSize.width && size.height == laidOutSize.height)
            return;
        laidOutSize = size;
        groups.clear ();
        sliders.clear ();
        dragged = nullptr;
        const std::vector<GroupContents> contents = shownGroups ();
        const auto columns = arrangeInColumns (contents);

        const CGFloat top = kTitleHeight + kMargin;
        const CGFloat room = size.height - top - kMargin - kSmallestKeyboardHeight;
        CGFloat pitch = kLargestRowPitch;
        for (const auto& column : columns)
            if (const size_t rows = rowCount (column))
                pitch = std::min (pitch, (room - fixedHeight (column)) / CGFloat (rows));
        pitch = std::max (pitch, kSmallestRowPitch);
        CGFloat contentBottom = top;
        for (const auto& column : columns)
            contentBottom = std::max (contentBottom, top + fixedHeight (column) + CGFloat (rowCount (column)) * pitch);
        keyboardHeight =
            std::clamp (size.height - contentBottom - kMargin, kSmallestKeyboardHeight, kLargestKeyboardHeight);

        const CGFloat columnWidth = (size.width - kMargin * (kGroupColumns + 1)) / kGroupColumns;
        for (size_t column = 0; column < columns.size (); ++column)
        {
            const CGFloat x = kMargin + CGFloat (column) * (columnWidth + kMargin);
            CGFloat y = top;
            for (const GroupContents* group : columns[column])
            {
                const CGFloat height = kGroupHeaderHeight + CGFloat (group->sliders.size ()) * pitch + kGroupPadding;
                layOutGroup (*group, CGRectMake (x, y, columnWidth, height), pitch);
                y += height + kMargin;
            }
        }
    }

    void layOutGroup (const GroupContents& group, const CGRect& box, CGFloat pitch)
    {
        groups.push_back ({group.name, box});
        CGFloat y = box.origin.y + kGroupHeaderHeight;
        const CGFloat nameWidth = box.size.width * kSliderNameShare;
        const CGFloat valueWidth = box.size.width * kSliderValueShare;
        for (AUParameter* parameter : group.sliders)
        {
            const CGRect rowRect = CGRectMake (box.origin.x, y, box.size.width, pitch);
            const CGRect track =
                CGRectMake (box.origin.x + nameWidth, y + 6, box.size.width - nameWidth - valueWidth, 8);
            sliders.push_back ({StrongRef<AUParameter>::retain (parameter), rowRect, track});
            y += pitch;
        }
    }

    CGRect nextPresetArrow () const
    {
        return CGRectMake (bounds ().size.width - kMargin - kArrowWidth, 8, kArrowWidth, kTitleHeight - 16);
    }
    // Placed from the next arrow, so both move with the right edge. At a width of 640 the next
    // arrow starts at 604 and this one at 410, which leaves 434 to 604 for the preset's name.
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
        const CGFloat position = sliderPosition (parameter, value);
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
        const std::string shown = sliderValueText (parameter, value);
        const CGFloat valueX = slider.track.origin.x + slider.track.size.width + 6;
        const CGFloat room = slider.row.origin.x + slider.row.size.width - 4 - valueX;
        text (context, kDimText, fittingFontSize (context, shown, room), valueX, baseline, shown);
    }

    void drawKeyboard (CGContextRef context, const CGRect& bounds)
    {
        const CGFloat top = bounds.size.height - keyboardHeight + 8;
        const CGFloat height = keyboardHeight - 16;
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
        const AUValue value = sliderValue (parameter, position);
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
        // Wraps at both ends. With 8 presets, stepping back from 0 gives -1 % 8 = -1, then (-1 +
        // 8) % 8 = 7; the added count is needed because % keeps the negative sign. Stepping on
        // from 7 gives 0.
        const int next = ((int (std::lround (preset->value ())) + step) % count + count) % count;
        // The implementor's observer runs inside this call and stores the new preset's values and
        // name, so the redraw asked for next already shows them.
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
    CGFloat keyboardHeight {kSmallestKeyboardHeight};
    Slider* dragged {nullptr};
    // What the last drawing showed: each slider's value, the preset's name.
    std::vector<AUValue> shownValues;
    std::string shownPresetName;
};

} // namespace

// Without a tree there is nothing to show or observe, so the controller gets a plain view of the
// same size instead of a panel.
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
