/*
 * Gives a single-line text box its display and mouse handling, while mModel holds the text, caret
 * and selection. Keys and mouse positions go into the model; TextChanged and CaretMoved then
 * refresh the caret rectangle, scrolling and looks. Measured rectangles are in unscrolled text
 * coordinates, so drawing subtracts the scroll offset and HitTest adds it. Text positions are byte
 * offsets into the string. Idle ticks drive the caret's blinking and are requested only while the
 * box has the focus.
 */
#include "QFFramework/Controls/TextBox.h"

#include "QFFramework/Application/CursorNames.h"
#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlDescriptor.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/Look.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/System/ClipBoard.h"

#include <algorithm>
#include <cmath>

#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "Controls/TextBox";
// When set, this replaces the application's running time as the blink clock; null goes back to it.
// With neither, the time is 0.
double (*gTextBoxClock)() = nullptr;

double Now()
{
    if (gTextBoxClock)
        return gTextBoxClock();
    return gApplication ? gApplication->GetRunningTime() : 0.0;
}

constexpr double kCaretShownSeconds = 0.5;
constexpr double kCaretHiddenSeconds = 0.3;

} // namespace

void LTextBox::SetTimeSource(double (*now)())
{
    gTextBoxClock = now;
}

LTextBox::LTextBox(const RCPtr<LControl>& parent, const String& name) : LScrollView(parent, name) {}

LTextBox::~LTextBox() = default;

QFRESULT LTextBox::Initialize()
{
    const QFRESULT r = LScrollView::Initialize();
    if (r < 0) {
        AssertionFailure(kFile, 56);
        return 0;
    }
    RCPtr<LLook> look = GetLook(0);
    if (!look)
        AssertionFailure(kFile, 58);
    else if (!look->HasTextProperties())
        AssertionFailure(kFile, 59);
    UpdateCaretRect();
    return 0;
}

QFRESULT LTextBox::SetFocus(bool forward)
{
    // A click into the box that already has the focus validates what was typed.
    if (HasFocus())
        mModel.RunValidation();
    return LScrollView::SetFocus(forward);
}

QFRESULT LTextBox::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return 1;
    return mModel.ProcessKey(key->key);
}

// The chain handles one transition per call, with focus changes ahead of hover and button release.
// Restoring the cursor and updating the looks stand outside it, so they also happen together with
// a focus change.
void LTextBox::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    if (!p)
        return;
    const bool had = (p->previousConditions & kCondHasFocus) != 0;
    const bool has = (p->conditions & kCondHasFocus) != 0;
    const RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (has && !had) {
        if (window)
            window->SetTextInputActive(true, Self(), 0);
        ScrollCaretIntoView();
        RestartBlink();
        Relayout();
        SubscribeIdle();
    } else if (had && !has) {
        if (window)
            window->SetTextInputActive(false, Self(), 0);
        UnsubscribeIdle();
        mCaretVisible = false;
        // The text goes back to its start when the focus leaves, so an unfocused box shows the
        // beginning of a long text.
        SetScrollOffset({0, 0});
        Relayout();
    } else if ((p->conditions & kCondHover) && !(p->previousConditions & kCondHover)) {
        // The I-beam while the pointer is over the box; the cursor before it afterwards.
        if (window && !mShowsTextCursor) {
            mCursorBeforeText = window->SetNamedCursor(UI_CURSOR_IBEAM);
            mShowsTextCursor = true;
        }
    } else if ((p->previousConditions & (kCondLeftDown | kCondLeftDrag)) &&
               !(p->conditions & (kCondLeftDown | kCondLeftDrag))) {
        // Ends the edge scrolling that OnMouseMoveHook started; after the release that hook
        // returns early and would not stop it.
        StopScrollAnimation(0);
        StopScrollAnimation(1);
    }
    if (mShowsTextCursor && !(p->conditions & kCondHover)) {
        if (window)
            window->SetNamedCursor(mCursorBeforeText);
        mShowsTextCursor = false;
    }
    // XOR leaves the bits that differ between the two states, so the looks are rebuilt only when
    // one they depend on has changed.
    const uint32_t changed = p->previousConditions ^ p->conditions;
    if (changed & (kCondHasFocus | kCondHover | kCondHoverShown | kCondEnabled | kCondLeftDown | kCondLeftDrag))
        UpdateLooks();
}

void LTextBox::OnAttachedToRootWindow()
{
    // The base keeps the idle requests and the children attached as for any control.
    LScrollView::OnAttachedToRootWindow();
    RCPtr<LStringTable> strings = gApplication ? gApplication->GetFrameworkStringTable() : nullptr;
    // Without the framework's string table there are no captions, and the box gets no edit menu of
    // its own here.
    if (!strings)
        return;
    const struct
    {
        const char* key;
        const char* id;
        int line;
    } items[] = {{"EDIT_CUT", "NID_EDIT_CUT_REQ", 76},
                 {"EDIT_COPY", "NID_EDIT_COPY_REQ", 78},
                 {"EDIT_PASTE", "NID_EDIT_PASTE_REQ", 80},
                 {"EDIT_DELETE", "NID_EDIT_DELETE_REQ", 82}};
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    for (const auto& item : items) {
        String text;
        if (!strings->Lookup(item.key, text))
            AssertionFailure(kFile, item.line);
        menu->AppendItem(text, String(item.id));
    }
    SetMenu(menu);
}

QFRESULT LTextBox::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const String& id, MenuItemState& state)
{
    const struct
    {
        const char* id;
        int32_t operation;
    } ops[] = {{"NID_EDIT_COPY_REQ", 2}, {"NID_EDIT_CUT_REQ", 1}, {"NID_EDIT_DELETE_REQ", 0}, {"NID_EDIT_PASTE_REQ", 3}};
    // Each edit command is enabled by asking whether its operation can be done on the focused
    // control. An id outside the table returns 1 and leaves state untouched.
    for (const auto& op : ops)
        if (id == String(op.id)) {
            state.mEnabled = LClipboard::CanPerformEditOnFocus(op.operation);
            return 0;
        }
    return 1;
}

QFRESULT LTextBox::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // The typed text is saved before the base applies the descriptor. If the skin has a "LABEL"
    // string, it becomes the hint and the saved text is put back as the content.
    const String kept = mModel.GetText();
    const QFRESULT result = LScrollView::ApplyDescriptor(descriptor);
    String label;
    RCPtr<LStringTable> table = GetStringTable();
    if (table && table->Lookup("LABEL", label)) {
        SetText(kept);
        SetHintText(label);
    }
    return result;
}

void LTextBox::SetHintText(const String& text)
{
    mHintText = text;
    ApplyHintText();
}

QFRESULT LTextBox::ApplyHintText()
{
    // An empty hint leaves look 9 as it is; UpdateLooks tests mHintText itself and does not show
    // that look then.
    if (mHintText.IsEmpty())
        return 1;
    RCPtr<LLook> look = GetLook(9);
    if (!look) {
        AssertionFailure(kFile, 1056);
        return 1;
    }
    look->SetText(mHintText);
    UpdateLooks();
    return 0;
}

namespace {
// Whole pixels: the edges rounded half up.
void AddRounded(RgnLight& region, const RectT<float>& r)
{
    const int left = static_cast<int>(std::floor(r.x + 0.5f)), top = static_cast<int>(std::floor(r.y + 0.5f));
    // Width and height are rounded separately and added to the rounded corner: x 2.5 with width
    // 10.4 gives 3 to 13.
    region.AddRect(left, top, left + static_cast<int>(std::floor(r.width + 0.5f)),
                   top + static_cast<int>(std::floor(r.height + 0.5f)));
}
} // namespace

// Splits the box into regions that do not overlap, each painted by its own look: hint text and the
// rest, or selection and the rest. The old regions are cleared first in each case, so none remains
// from an earlier state. A disabled box uses look 6 and shows neither hint nor selection.
void LTextBox::UpdateLooks()
{
    if (!IsEnabled(true)) {
        ClearAllLookRegions();
        if (HasLook(6))
            SelectLook(6);
        return;
    }
    const bool hot = (GetConditions() & (kCondHover | kCondHoverShown)) != 0;
    const bool focused = HasFocus();
    RgnLight whole;
    whole.AddRect(0, 0, RoundToInt(GetRect().width), RoundToInt(GetRect().height));
    if (!focused && mModel.GetLength() == 0 && !mHintText.IsEmpty()) {
        RCPtr<LLook> hint = GetLook(9);
        if (!hint) {
            AssertionFailure(kFile, 842);
            return;
        }
        if (!hint->GetFontText()) {
            AssertionFailure(kFile, 845);
            return;
        }
        RectT<float> area = GetTextRect();
        // The hint's region is only as wide as its measured first line; look 2 paints the rest of
        // the box.
        area.width = Measure(hint->GetFontText()->GetLine(0)).x;
        RgnLight shown;
        AddRounded(shown, area);
        ClearAllLookRegions();
        SetLookRegion(9, shown);
        whole.SubtractRegion(shown);
        SetLookRegion(2, whole);
        SelectLook(2);
        SetValueAt(9, false, 1.0f);
        return;
    }
    // Focus adds 3 and hover adds 1, so a focused box under the pointer asks for look 4. A skin
    // without that look falls back to look 0, and without look 0 nothing is selected.
    int32_t base = focused ? (hot ? 4 : 3) : (hot ? 1 : 0);
    if (!HasLook(base))
        base = 0;
    ClearAllLookRegions();
    if (!HasLook(base))
        return;
    int first = -1, last = -1;
    mModel.GetSelection(first, last);
    const int32_t selectionLook = hot ? 11 : 10;
    // Equal ends still count as a selection, because GetRangeRect includes the character at last.
    if (focused && first >= 0 && last >= first && HasLook(selectionLook)) {
        RectT<float> area = GetRangeRect(first, last);
        area.x -= static_cast<float>(GetScrollOffset().x);
        area.y -= static_cast<float>(GetScrollOffset().y);
        const RectT<float> text = GetTextRect();
        // The range is clipped to the text area, so selected text that is scrolled out of view
        // does not colour the borders. If nothing is left, the selection region stays empty and
        // the base look covers the box.
        const float left = std::max(area.x, text.x), right = std::min(area.Right(), text.Right());
        const float top = std::max(area.y, text.y), bottom = std::min(area.Bottom(), text.Bottom());
        RgnLight selected;
        if (right > left && bottom > top)
            AddRounded(selected, {left, top, right - left, bottom - top});
        SetLookRegion(selectionLook, selected);
        whole.SubtractRegion(selected);
        SetLookRegion(base, whole);
        SelectLook(base);
        SetValueAt(selectionLook, false, 1.0f);
        return;
    }
    SelectLook(base);
}

void LTextBox::SetAutoScroll(int axis, bool on)
{
    if (axis == 0) {
        mAutoScrollH = on;
        return;
    }
    if (axis != 1)
        AssertionFailure(kFile, 316);
    mAutoScrollV = on;
}

double LTextBox::GetMaxScrollX()
{
    const double width = GetTextRect().width;
    const double extent = GetClientExtent().x;
    // The extra 3 match the margin in ScrollCaretIntoView: with a text of 140 in an area of 100,
    // both the limit and the offset for a caret at the end are 43. A text that just fits does not
    // scroll.
    return extent > width ? extent - width + 3 : 0;
}

double LTextBox::GetMaxScroll(int axis)
{
    if (axis == 0)
        return GetMaxScrollX();
    if (axis != 1)
        AssertionFailure(kFile, 1462);
    const double height = GetTextRect().height;
    const double extent = GetClientExtent().y;
    return extent > height ? extent - height + 1 : 0;
}

namespace {
RCPtr<LFontText> LookText(LControl& box)
{
    RCPtr<LLook> look = box.GetLook(0);
    return look ? look->GetFontText() : nullptr;
}
} // namespace

int LTextBox::GetLineCount()
{
    RCPtr<LFontText> text = LookText(*this);
    return text ? text->Layout() : 0;
}

QFRESULT LTextBox::GetLineText(int index, String& out, int maxCharacters)
{
    if (index < 0 || index >= GetLineCount())
        return QF_E_INVALIDARG;
    out = LookText(*this)->GetLine(index);
    const std::string line(out.GetCString());
    // The limit counts bytes, and 0 or less means no limit.
    if (maxCharacters > 0 && static_cast<int>(line.size()) > maxCharacters)
        out = String(line.substr(0, static_cast<size_t>(maxCharacters)).c_str());
    return 0;
}

const char* LTextBox::GetLineCString(int index)
{
    // -1 stands for the first line. The returned pointer belongs to mLineCString, so it holds only
    // until the next call replaces that string.
    if (index == -1)
        index = 0;
    if (index < 0 || index >= GetLineCount())
        return nullptr;
    mLineCString = LookText(*this)->GetLine(index);
    return mLineCString.GetCString();
}

QFRESULT LTextBox::DrawBackground(LRenderer& renderer)
{
    if (!HasFocus() || !mCaretVisible)
        return 0;
    const PointT<double> scroll = GetScrollOffset();
    const PointT<float> from{mCaretRect.x - static_cast<float>(scroll.x), mCaretRect.y - static_cast<float>(scroll.y)};
    const PointT<float> to{from.x, mCaretRect.y + mCaretRect.height - static_cast<float>(scroll.y)};
    uint32_t under = 0;
    if (RCPtr<LLook> look = GetLook(GetActiveLookIndex()))
        under = look->GetColorAt({RoundToInt(from.x), RoundToInt(from.y)});
    // The caret's colour depends on the background under its top end: the sum of red, green and
    // blue is compared with 386. Grey 0x808080 sums to 384 and gets a white caret; 0x818181 sums
    // to 387 and gets a black one.
    const uint32_t sum = ((under >> 16) & 0xFF) + ((under >> 8) & 0xFF) + (under & 0xFF);
    renderer.DrawLine(from, to, ColorF::FromARGB(sum <= 386 ? 0xFFFFFFFFu : 0xFF000000u), 1.0f);
    return 0;
}

String LTextBox::GetToolTipText() const
{
    // The full text serves as the tooltip only when the label is cut off and the model does not
    // keep the vertical keys; otherwise the base class decides.
    auto* self = const_cast<LTextBox*>(this);
    if (self->GetActiveLookIndex() >= 0 && self->IsLabelTruncated() && !mModel.GetKeepVerticalKeys())
        return GetLabel();
    return LControl::GetToolTipText();
}

void LTextBox::ScrollCaretIntoView()
{
    // Does nothing while a scroll animation runs or SetScrollOffset is at work, so the caret does
    // not pull the view against a scroll already under way.
    if ((!mAutoScrollH && !mAutoScrollV) || IsScrollAnimating(0) || IsScrollAnimating(1) || mInScrollChange ||
        !mAutoScrollH)
        return;
    const RectT<float> area = GetTextRect();
    const double scrollX = GetScrollOffset().x;
    const double caretX = mCaretRect.x, caretW = mCaretRect.width;
    const double viewX = caretX - scrollX;
    // For an area from 5 to 105, no scroll and a caret at 150 that is 1 wide, the new offset is
    // 151 + 3 - 105 = 49. The caret then covers 101 to 102, 3 inside the right edge.
    double x = scrollX;
    // Measured from the text area's left edge, so an inset area still shows
    // the caret 3 px inside it (and the first position scrolls back to 0).
    if (area.x > viewX)
        x = std::max(0.0, caretX - area.x - 3);
    else if (viewX + caretW > area.x + area.width)
        x = caretX + caretW + 3 - (area.x + area.width);
    else
        return;
    SetScrollOffset({x, GetScrollOffset().y});
    UpdateCaretRect();
    Relayout();
}

PointT<double> LTextBox::SetScrollOffset(const PointT<double>& offset)
{
    // Stops re-entry: extending the selection below can move the caret, and CaretMoved would try
    // to scroll again. ScrollCaretIntoView tests the same flag.
    if (mInScrollChange)
        return GetScrollOffset();
    mInScrollChange = true;
    const PointT<double> result = LScrollView::SetScrollOffset(offset);
    const double x = GetScrollOffset().x;
    // Ends a horizontal animation once the text has reached either end, as further steps could not
    // move it.
    if (IsScrollAnimating(0) && (x <= 0 || x >= GetMaxScrollX()))
        StopScrollAnimation(0);
    if (LeftHeld()) {
        // The selection follows a drag while the text scrolls under the pointer.
        if (RCPtr<LRootWindow> window = GetTopLevelRootWindow()) {
            // Text that moves under a resting pointer brings no mouse move, so the position is
            // read from the window and made relative to the box.
            const PointT<int> pointer = window->GetMousePosition();
            const PointT<double> origin = GetPositionInRoot();
            mModel.ExtendSelectionTo(HitTest({pointer.x - RoundToInt(origin.x), pointer.y - RoundToInt(origin.y)}));
        }
    }
    Relayout();
    mInScrollChange = false;
    return result;
}

void LTextBox::OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& p)
{
    if (!p || !LeftHeld())
        return;
    const RectT<float> area = GetTextRect();
    const int left = static_cast<int>(std::floor(area.x)), right = static_cast<int>(std::floor(area.Right()));
    const int top = static_cast<int>(std::floor(area.y)), bottom = static_cast<int>(std::floor(area.Bottom()));
    // The upper bound is raised to at least the lower one because std::clamp requires that order,
    // even for an empty text area.
    const PointT<int> at{std::clamp(p->x, left, std::max(left, right)), std::clamp(p->y, top, std::max(top, bottom))};
    mModel.ExtendSelectionTo(HitTest(at));
    if (!mAutoScrollH)
        return;
    constexpr int kMargin = 20;
    constexpr double kSpeedPerPixel = 5.0;
    // Speed grows with depth into the 20 pixel margin. With right at 200, a pointer at 195 gives
    // (195 - 180 + 1) * 5 = 80. The position was clamped above, so moving further outside does not
    // go beyond 105. On the left the result is negative or 0: with left at 0, a pointer at 5 gives
    // -70.
    if (at.x > right - kMargin)
        StartScrollAnimation(0, nullptr, (at.x - (right - kMargin) + 1) * kSpeedPerPixel, GetMaxScrollX(), 0);
    else if (at.x < left + kMargin)
        StartScrollAnimation(0, nullptr, (at.x - (left + kMargin) + 1) * kSpeedPerPixel, GetMaxScrollX(), 0);
    else
        StopScrollAnimation(0);
}

void LTextBox::OnLeftButtonDown(const RCPtr<LMouseButtonParam>& p)
{
    if (!p)
        return;
    const int pos = HitTest({p->x, p->y});
    // With Shift the existing selection is stretched to the pressed position. A plain press drops
    // it and places the caret, and mouse moves with the button held then extend from there.
    if (p->modifiers & 0x8) { // Shift
        mModel.ExtendSelectionTo(pos);
        return;
    }
    mModel.ClearSelection();
    mModel.SetCaretPos(pos, false);
    mModel.SetSelection(pos, 0, pos);
}

QFRESULT LTextBox::OnLeftClick(const RCPtr<LMouseButtonParam>& p)
{
    if (!p) {
        AssertionFailure(kFile, 979);
        return QF_E_INVALIDARG;
    }
    // A double click or Ctrl+click selects a word: the caret goes to the word's start and the
    // selection runs to its end.
    if (p->doubleClick || (p->modifiers & kModifierCtrl)) {
        mModel.ClearSelection();
        mModel.SetCaretPos(mModel.FindWordStartBefore(), false);
        int n = mModel.FindWordStartAfter();
        const std::string text = mModel.GetText().GetCString();
        // Drops the spaces between this word and the next. In "foo  bar" a next word start of 5
        // comes back to 3. Testing n > 0 first keeps the index in range when nothing is left.
        while (n > 0 && text[static_cast<size_t>(n - 1)] == ' ')
            --n;
        mModel.ExtendSelectionTo(n);
    }
    return LScrollView::OnLeftClick(p);
}

void LTextBox::ProcessIdle()
{
    const double t = Now();
    if (t < mNextBlinkTime)
        return;
    mCaretVisible = !mCaretVisible;
    // The next switch is timed from now, not from the missed deadline, so a late idle tick causes
    // one switch and not a quick series. The caret shows for 0.5 seconds and hides for 0.3.
    mNextBlinkTime = t + (mCaretVisible ? kCaretShownSeconds : kCaretHiddenSeconds);
    Relayout();
}

// Called when the caret moves or the focus arrives, so the caret is visible straight away and
// stays for a full shown period.
void LTextBox::RestartBlink()
{
    mCaretVisible = true;
    mNextBlinkTime = Now() + kCaretShownSeconds;
}

PointT<float> LTextBox::Measure(const String& text) const
{
    RCPtr<LMeasurementRenderer> renderer = GetAppMeasurementRenderer();
    // Without a measuring renderer each text has size 0, and the rectangles built from it collapse
    // accordingly.
    if (!renderer)
        return {0, 0};
    const RectT<float> r = renderer->MeasureText(text, GetFont());
    return {r.width, r.height};
}

RectT<float> LTextBox::GetTextRect()
{
    RCPtr<LLook> look = GetLook(0);
    if (!look || !look->HasTextProperties() || !look->GetLookDescriptor())
        return {0, 0, 0, 0};
    // The skin's text edges scaled to the control's current size.
    const LLookDescriptor& d = *look->GetLookDescriptor();
    const float w = static_cast<float>(GetRect().width);
    const float h = static_cast<float>(GetRect().height);
    // Each edge is a fraction of the box plus a fixed offset: at a width of 200, a right edge of 1
    // and -4 lies at 196.
    const float left = w * d.mTextLeftRel + static_cast<float>(d.mTextLeftAbs);
    const float right = w * d.mTextRightRel + static_cast<float>(d.mTextRightAbs);
    const float top = h * d.mTextTopRel + static_cast<float>(d.mTextTopAbs);
    const float bottom = h * d.mTextBottomRel + static_cast<float>(d.mTextBottomAbs);
    return {left, top, right - left, bottom - top};
}

RectT<float> LTextBox::GetCharRect(int pos)
{
    const String text = mModel.GetText();
    // A position equal to the length is allowed and stands for the place after the last character.
    if (pos < 0 || pos > mModel.GetLength()) {
        AssertionFailure(kFile, 1153);
        return {0, 0, 0, 0};
    }
    const std::string bytes(text.GetCString());
    const RectT<float> area = GetTextRect();
    // The whole text before pos is measured at once, not added up character by character, so x
    // matches the way the string is laid out as a unit.
    const float x =
        area.x + (pos > 0 ? Measure(String(bytes.substr(0, static_cast<size_t>(pos)).c_str())).x : 0);
    // One whole UTF-8 character, so a multi-byte letter measures as itself.
    size_t end = static_cast<size_t>(pos);
    if (end < bytes.size()) {
        ++end;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. For the two bytes C3 A9 the end
        // moves from pos + 1 to pos + 2.
        while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            ++end;
    }
    const PointT<float> size = Measure(String(bytes.substr(static_cast<size_t>(pos), end - pos).c_str()));
    return {x, area.y, size.x - 1, size.y};
}

RectT<float> LTextBox::GetRangeRect(int first, int last)
{
    const int length = mModel.GetLength();
    if (first < 0 || first > length || last < 0 || last > length) {
        AssertionFailure(kFile, 1191);
        return {0, 0, 0, 0};
    }
    // Both ends belong to the range and may come in either order. Starting at 10, with a last
    // character at 40 that is 7 wide, the width is 40 + 7 - 10 = 37.
    if (first == last)
        return GetCharRect(first);
    const RectT<float> r1 = GetCharRect(std::min(first, last));
    const RectT<float> r2 = GetCharRect(std::max(first, last));
    return {r1.x, r1.y, r2.x + r2.width - r1.x, r1.height};
}

int LTextBox::HitTest(const PointT<int>& point)
{
    const RectT<float> area = GetTextRect();
    const PointT<double> scroll = GetScrollOffset();
    // The point is held inside the visible text area before the scroll offset is added, so a drag
    // past an edge hits the text shown at that edge.
    const float x =
        std::clamp(static_cast<float>(point.x), area.x, area.Right()) + static_cast<float>(scroll.x);
    // One line: the box is single-line, so the search runs over the whole text.
    int lo = 0;
    int hi = mModel.GetLength() - 1;
    // A binary search, which relies on the characters' left edges growing with their position.
    // Each step measures text again through GetCharRect, so a linear search would cost far more on
    // long texts.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const RectT<float> r = GetCharRect(mid);
        if (r.x + r.width < x) {
            lo = mid + 1;
        } else if (r.x > x) {
            hi = mid - 1;
        } else {
            // The half of the character that was hit decides the side: for a character at 10 that
            // is 8 wide, 14 gives the position after it and 13 the one before.
            int pos = mid + (x >= r.x + r.width / 2 ? 1 : 0);
            // Never inside a multi-byte character: its continuation bytes go to its end.
            const std::string bytes(mModel.GetText().GetCString());
            while (pos < static_cast<int>(bytes.size()) &&
                   (static_cast<unsigned char>(bytes[static_cast<size_t>(pos)]) & 0xC0) == 0x80)
                ++pos;
            return pos;
        }
    }
    // An empty text skips the loop and gives 0; a point beyond the last character gives the
    // length.
    return lo >= mModel.GetLength() ? mModel.GetLength() : 0;
}

void LTextBox::UpdateCaretRect()
{
    const RectT<float> area = GetTextRect();
    const int caret = mModel.GetCaretPos();
    const std::string bytes(mModel.GetText().GetCString());
    const float before =
        caret > 0 ? Measure(String(bytes.substr(0, static_cast<size_t>(caret)).c_str())).x : 0;
    int lineHeight = 0, ascent = 0, descent = 0;
    if (RCPtr<LMeasurementRenderer> renderer = GetAppMeasurementRenderer())
        renderer->GetFontMetrics(GetFont(), lineHeight, ascent, descent);
    // The caret is 1 wide and stands one pixel left of the next character's start. Without a
    // renderer its height stays 0.
    mCaretRect = {area.x + before - 1, area.y, 1.0f, static_cast<float>(lineHeight)};
}

// Runs in order of dependence: the new extent sets how far the text can scroll, the caret and
// looks follow, and the notification goes out last, when the box already matches the new text.
void LTextBox::TextChanged()
{
    const String text = mModel.GetText();
    SetLabel(text, true);
    const PointT<float> extent = Measure(text);
    SetClientExtent(static_cast<int>(extent.x), static_cast<int>(extent.y));
    UpdateCaretRect();
    UpdateLooks();
    PostNotification("NID_TEXTBOX_TEXT_CHANGE", RCPtr<LRefCountedObject>(this));
}

// The caret rectangle comes first because ScrollCaretIntoView reads it, and the looks follow the
// scroll because the selection region is shifted by the offset.
void LTextBox::CaretMoved()
{
    UpdateCaretRect();
    ScrollCaretIntoView();
    UpdateLooks();
    RestartBlink();
    Relayout();
}

void LTextBox::PostValidating(const RCPtr<LTextValidationParams>& p)
{
    PostNotification("NID_TEXTBOX_VALIDATING", RCPtr<LRefCountedObject>(p.Get()));
}

void LTextBox::PostValidated(const RCPtr<LTextValidationParams>& p)
{
    PostNotification("NID_TEXTBOX_VALIDATED", RCPtr<LRefCountedObject>(p.Get()));
}

bool LTextBox::GetClipboardText(String& text)
{
    if (!gApplication || !gApplication->GetClipboard())
        return false;
    auto* wrapped = dynamic_cast<LWrapperStringable<String>*>(gApplication->GetClipboard()->GetData().Get());
    // Clipboard data that is not a wrapped string counts as no text, and the caller's string stays
    // unchanged.
    if (!wrapped)
        return false;
    text = static_cast<const String&>(*wrapped);
    return true;
}

void LTextBox::SetClipboardText(const String& text)
{
    // Wraps the text in the type GetClipboardText looks for. Without an application or a clipboard
    // the call has no effect.
    if (gApplication && gApplication->GetClipboard())
        gApplication->GetClipboard()->SetData(RCPtr<LRefCountedObject>(new LWrapperStringable<String>(text)));
}

} // namespace QF
