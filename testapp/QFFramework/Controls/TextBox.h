#pragma once

// The single-line text entry control: the editing model (caret, selection,
// filter, maximum length, keys, edit commands, validation) drawn over the
// box's looks. The box is the model's host: every text change becomes the
// control's own text, the scroll view's client extent and a
// "NID_TEXTBOX_TEXT_CHANGE"; validation posts "NID_TEXTBOX_VALIDATING" and,
// while the text stays valid, "NID_TEXTBOX_VALIDATED".

#include "QFFramework/Controls/ScrollView.h"
#include "QFFramework/Controls/TextEditModel.h"

namespace QF {

class LTextBox : public LScrollView, public TextEditHost
{
public:
    LTextBox(const RCPtr<LControl>& parent, const String& name);
    ~LTextBox() override;

    QFRESULT Initialize() override;
    bool SetText(const String& text) override { return SetText(text, true) == 0; }
    // 0 when the text changed, 1 when it equalled the current text.
    virtual int SetText(const String& text, bool resetCaret) { return mModel.SetText(text, resetCaret); }
    TextEditModel& GetModel() { return mModel; }

    // Runs the validation; false when a handler refused the text.
    bool Validate() { return mModel.RunValidation()->mIsValid; }
    QFRESULT SetFocus(bool forward) override;
    QFRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    bool SupportsEditCommands() override { return true; }
    QFRESULT CanPerformEdit(int32_t operation) override { return mModel.CanPerformEdit(operation) ? 1 : 0; }
    QFRESULT PerformEdit(int32_t operation) override { return mModel.PerformEdit(operation); }
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    // The edit menu (cut, copy, paste, delete) with the framework's texts,
    // each item enabled when the focused edit target can do it.
    void OnAttachedToRootWindow() override;
    QFRESULT UpdateMenuItem(const RCPtr<LMenuDescriptor>& menu, int32_t index, const String& id,
                            MenuItemState& state) override;
    void OnLeftButtonDown(const RCPtr<LMouseButtonParam>& p) override;
    // A double click or Ctrl+click selects the word under the click, without
    // its trailing spaces (the press placed the caret there).
    QFRESULT OnLeftClick(const RCPtr<LMouseButtonParam>& p) override;
    void ProcessIdle() override;
    // While the left button is held: the selection follows the pointer, and
    // in the 20-pixel margins of the text area the text scrolls.
    void OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& p) override;
    PointT<double> SetScrollOffset(const PointT<double>& offset) override;

    // The skin's "LABEL" of a text box is its hint, not its text.
    QFRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    // Shown by look 9 while the box is empty and unfocused.
    void SetHintText(const String& text);
    const String& GetHintText() const { return mHintText; }
    QFRESULT ApplyHintText();
    // The looks: 0/1 normal (hot), 3/4 focused (hot), 6 disabled, 2 with
    // look 9 over the hint, 10/11 over the selection while focused.
    void UpdateLooks();

    // Keeping the caret in view by scrolling, per axis (only the horizontal one acts).
    void SetAutoScroll(int axis, bool on);
    void ScrollCaretIntoView();
    double GetMaxScrollX();
    // Axis 0 as GetMaxScrollX; axis 1 the text's height beyond the text area, plus 1.
    double GetMaxScroll(int axis);

    // The lines of look 0's text. GetLineCString: -1 is line 0; the text
    // stays valid until the next call.
    int GetLineCount();
    QFRESULT GetLineText(int index, String& out, int maxCharacters);
    const char* GetLineCString(int index);

    // The caret line, drawn while focused and in its visible phase, white
    // over a dark look and black over a light one.
    QFRESULT DrawBackground(LRenderer& renderer) override;
    // A text wider than its look is its own tooltip (unless the box keeps the vertical keys).
    String GetToolTipText() const override;

    // Geometry in control coordinates: look 0's text area, one character
    // (at the length: an empty one of width -1), a range from the left edge
    // of its first character to the right edge of its last.
    RectT<float> GetTextRect();
    RectT<float> GetCharRect(int pos);
    RectT<float> GetRangeRect(int first, int last);
    // The caret position nearest a point: the right half of a character is after it.
    int HitTest(const PointT<int>& point);
    void UpdateCaretRect();
    const RectT<float>& GetCaretRect() const { return mCaretRect; }
    bool IsCaretVisible() const { return mCaretVisible; }

    // The blink clock in seconds (the application's running time unless a test sets one).
    static void SetTimeSource(double (*now)());

protected:
    void TextChanged() override;
    void CaretMoved() override;
    void SelectionChanged() override { UpdateLooks(); }
    void PostValidating(const RCPtr<LTextValidationParams>& p) override;
    void PostValidated(const RCPtr<LTextValidationParams>& p) override;
    bool GetClipboardText(String& text) override;
    void SetClipboardText(const String& text) override;

private:
    PointT<float> Measure(const String& text) const;
    void RestartBlink();

    TextEditModel mModel{*this};
    bool LeftHeld() const { return mLeftDown || mLeftDrag; }

    RectT<float> mCaretRect{0, 0, 0, 0};
    bool mAutoScrollH = false;
    bool mAutoScrollV = false;
    bool mInScrollChange = false;
    String mHintText;
    String mLineCString;
    String mCursorBeforeText;
    bool mShowsTextCursor = false;
    bool mCaretVisible = true;
    double mNextBlinkTime = 0;
};

} // namespace QF
