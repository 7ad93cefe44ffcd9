#pragma once

// The text box's editing model: the text with a caret, a selection and its
// anchor, typing through a character filter up to a maximum length, the key
// table, the four edit commands and the validation protocol. The text box
// control owns one and is its host: the host announces text changes, moves
// its caret picture, reaches the framework clipboard and posts the
// validation notifications. Positions are byte indices into the UTF-8 text;
// the keys never split a character.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/ObjectBase/Result.h"
#include "QFFramework/System/KeyCode.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <string>

namespace QF {

// The payload of "NID_TEXTBOX_VALIDATING" and "NID_TEXTBOX_VALIDATED".
class LTextValidationParams : public LRefCountedObject
{
public:
    LTextValidationParams(const String& text) : mText(text), mOriginalText(text) {}
    // The integer at the start of the original text (atoi rules) clamped to
    // [min, max]; correct: the clamped text becomes the text, otherwise the
    // text is valid only when it already equals the clamped one.
    void ClampToIntegerRange(int min, int max, bool correct);

    String mText;
    String mOriginalText;
    bool mIsValid = true;
};

class TextEditHost
{
public:
    virtual ~TextEditHost() = default;
    // After every change of the text (the box posts "NID_TEXTBOX_TEXT_CHANGE").
    virtual void TextChanged() {}
    virtual void CaretMoved() {}
    virtual void SelectionChanged() {}
    // Distributed synchronously: handlers have run when these return.
    virtual void PostValidating(const RCPtr<LTextValidationParams>&) {}
    virtual void PostValidated(const RCPtr<LTextValidationParams>&) {}
    // The framework clipboard; false when it holds no text.
    virtual bool GetClipboardText(String& text) = 0;
    virtual void SetClipboardText(const String& text) = 0;
};

class TextEditModel
{
public:
    enum EditOperation
    {
        kEditDelete = 0,
        kEditCut = 1,
        kEditCopy = 2,
        kEditPaste = 3,
    };

    explicit TextEditModel(TextEditHost& host) : mHost(host) {}

    // 0 when the text changed, 1 when it equalled the current one.
    int SetText(const String& text, bool resetCaret);
    String GetText() const { return String(mText.c_str()); }
    int32_t GetLength() const { return static_cast<int32_t>(mText.size()); }

    int GetMaxLength() const { return mMaxLength; }
    void SetMaxLength(int length);
    void SetCharFilter(const String& chars, bool allow);
    bool IsModified() const { return mModified; }
    void SetModified(bool modified) { mModified = modified; }
    bool GetKeepVerticalKeys() const { return mKeepVerticalKeys; }
    void SetKeepVerticalKeys(bool keep) { mKeepVerticalKeys = keep; }

    int GetCaretPos() const { return mCaretPos; }
    int GetSelectionAnchor() const { return mSelAnchor; }
    bool HasSelection() const { return mSelLength > 0; }
    // last = first - 1 without a selection.
    void GetSelection(int& first, int& last) const;
    void SelectRange(int first, int last); // (0, -1) all, first -1 none
    void ClearSelection() { SelectRange(-1, -1); }
    void SetSelection(int start, int length, int anchor);
    // 0 moved, 1 already there, QF_E_INVALIDARG outside the text or inside a character.
    QFRESULT SetCaretPos(int pos, bool force);
    void ExtendSelectionTo(int pos);
    int FindWordStartBefore() const;
    int FindWordStartAfter() const;

    void DeleteSelection();
    int EraseRange(int start, int count); // 0 done, 1 refused
    int EraseToEnd(int start) { return EraseRange(start, GetLength() - start); }
    QFRESULT ReplaceSelection(const String& text);
    int InsertChar(uint32_t character); // 0 done, 1 refused

    RCPtr<LTextValidationParams> RunValidation();

    bool CanPerformEdit(int32_t operation);
    QFRESULT PerformEdit(int32_t operation);

    // 0 consumed, 1 not handled.
    int ProcessKey(const KeyCode& key);

private:
    int PreviousCharacter(int pos) const; // start of the character before pos
    int NextCharacter(int pos) const;     // end of the character at pos
    bool IsCharacterBoundary(int pos) const;
    void SetSelectionFields(int start, int length);

    TextEditHost& mHost;
    std::string mText;
    std::string mCharFilter;
    bool mCharFilterAllows = true;
    int mCaretPos = 0;
    int mSelStart = 0;
    int mSelLength = 0;
    int mSelAnchor = 0;
    int mMaxLength = 0;
    bool mKeepVerticalKeys = false;
    bool mModified = false;
};

} // namespace QF
