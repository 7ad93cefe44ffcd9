/*
 * Edits one line of text held as UTF-8 bytes, with caret, selection and length limit all counted
 * in bytes. Keys and edit commands build a changed copy of the text and hand it to SetText, which
 * stores it, drops the selection and tells the host; the caller then places the caret. The
 * selection is a start, a length and an anchor, the anchor being the end that stays put while
 * Shift moves the caret. Callers must read selection fields before SetText, since it clears them.
 * Validation lets the host judge or replace the text before it is written back.
 */
#include "QFFramework/Controls/TextEditModel.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>
#include <cstdlib>
#include <locale>

namespace QF {

namespace {

const char* const kTextBoxFile = "Controls/TextBox";

// Virtual key numbers of the key table.
constexpr int kVkBack = 8;
constexpr int kVkReturn = 13;
constexpr int kVkSpace = 32;
constexpr int kVkEnd = 35;
constexpr int kVkHome = 36;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kVkDelete = 46;

KeyCode Vk(int number, uint32_t modifiers = 0)
{
    return KeyCode::FromVirtualKey(number, modifiers);
}

constexpr uint32_t kCtrl = kModifierCtrl;
constexpr uint32_t kShift = kModifierShift;

bool IsSpace(char c)
{
    return std::use_facet<std::ctype<char>>(std::locale()).is(std::ctype_base::space, c);
}

bool IsPrintable(uint32_t c)
{
    return std::use_facet<std::ctype<wchar_t>>(std::locale())
        .is(std::ctype_base::print, static_cast<wchar_t>(c));
}

// Bytes of the form 10xxxxxx continue a UTF-8 character; every caret step skips them so that a
// position never lands inside one.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A UTF-16 code unit as UTF-8; a lone surrogate has no form.
std::string EncodeUtf8(uint32_t c)
{
    // Splits the code into 6-bit groups behind a lead byte: 0xE9 gives C3 A9, 0x20AC gives E2 82
    // AC. A value outside the three ranges leaves the result empty, which InsertChar takes as
    // nothing to insert.
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || (c > 0xDFFF && c < 0x10000)) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

// Judges or corrects the text as a whole number. With the range 1 to 10, "25" becomes "10" when
// correcting; otherwise it is marked invalid because "10" differs from "25". Text without a
// leading number reads as 0 and is then clamped.
void LTextValidationParams::ClampToIntegerRange(int min, int max, bool correct)
{
    int value = std::atoi(mOriginalText.GetCString());
    if (value < min)
        value = min;
    else if (value >= max)
        value = max;
    const String clamped = String::FromInt(value, 0);
    if (correct) {
        mText = clamped;
        mIsValid = true;
    } else {
        // Compares spelling, not value: "12abc" reads as 12 but is refused because it is not
        // written "12".
        mIsValid = clamped == mOriginalText;
    }
}

// Returns 1 for equal text and then leaves selection, caret and modified flag alone and does not
// notify the host. Neither the length limit nor the character filter is applied here; callers that
// need them check first.
int TextEditModel::SetText(const String& text, bool resetCaret)
{
    const std::string next(text.GetCString());
    if (next == mText)
        return 1;
    mText = next;
    mModified = true;
    // The old offsets belong to the previous text, and SetCaretPos moves the anchor along only
    // while the selection is empty, so this comes before the caret is placed.
    ClearSelection();
    if (resetCaret) {
        SetCaretPos(0, true);
    } else if (mCaretPos > GetLength() || !IsCharacterBoundary(mCaretPos)) {
        // A caret past the new end, or inside a character, stays usable.
        int pos = std::min(mCaretPos, GetLength());
        while (!IsCharacterBoundary(pos))
            --pos;
        SetCaretPos(pos, true);
    }
    mHost.TextChanged();
    return 0;
}

// A limit of 0 means none. With limit 4, "abc" followed by a two-byte character is 5 bytes; offset
// 4 falls inside that character, so the cut moves back to 3 and leaves "abc".
void TextEditModel::SetMaxLength(int length)
{
    mMaxLength = length;
    if (length > 0 && GetLength() > length) {
        // Cut at a character boundary so that no character is left half.
        int end = length;
        while (end > 0 && !IsCharacterBoundary(end))
            --end;
        if (SetText(String(mText.substr(0, static_cast<size_t>(end)).c_str()), false) == 0)
            SetCaretPos(GetLength(), true);
    }
}

// The set is consulted only for typed characters in ProcessKey; pasted text and SetText bypass it.
void TextEditModel::SetCharFilter(const String& chars, bool allow)
{
    mCharFilter = chars.GetCString();
    mCharFilterAllows = allow;
}

// The last index is inclusive, so an empty selection gives last = first - 1. At offset 0 that is 0
// and -1, the pair SelectRange reads as "select everything"; don't feed it back unchecked.
void TextEditModel::GetSelection(int& first, int& last) const
{
    first = mSelStart;
    last = mSelStart + mSelLength - 1;
}

// Reports only a real change of start or length; a new anchor alone goes unreported.
void TextEditModel::SetSelectionFields(int start, int length)
{
    if (start == mSelStart && length == mSelLength)
        return;
    mSelStart = start;
    mSelLength = length;
    mHost.SelectionChanged();
}

// Takes inclusive indices in either order: 5 and 2 select start 2, length 4, anchor 2. The pair 0,
// -1 selects all, a first of -1 clears, and other out-of-range values change nothing. The caret is
// not moved.
void TextEditModel::SelectRange(int first, int last)
{
    const int length = GetLength();
    if (first == 0 && last == -1) {
        SetSelectionFields(0, length);
        mSelAnchor = 0;
    } else if (first == -1) {
        SetSelectionFields(0, 0);
        mSelAnchor = 0;
    } else if (first < -1 || first >= length || last < 0 || last >= length) {
        return;
    } else {
        const int start = std::min(first, last);
        SetSelectionFields(start, std::abs(first - last) + 1);
        mSelAnchor = start;
    }
}

void TextEditModel::SetSelection(int start, int length, int anchor)
{
    if (length > 0)
        SelectRange(start, start + length - 1);
    else if (mSelStart != start || mSelLength != 0)
        SetSelectionFields(start, 0);
    // Set last because SelectRange puts the anchor at the start, which is wrong for a selection
    // extended leftwards.
    mSelAnchor = anchor;
}

// Both ends, and positions beyond them, count as boundaries so that the text is never indexed out
// of range; SetCaretPos checks the range itself.
bool TextEditModel::IsCharacterBoundary(int pos) const
{
    return pos <= 0 || pos >= GetLength() || !IsContinuation(mText[static_cast<size_t>(pos)]);
}

int TextEditModel::PreviousCharacter(int pos) const
{
    if (pos <= 0)
        return 0;
    --pos;
    while (pos > 0 && IsContinuation(mText[static_cast<size_t>(pos)]))
        --pos;
    return pos;
}

int TextEditModel::NextCharacter(int pos) const
{
    const int length = GetLength();
    if (pos >= length)
        return length;
    ++pos;
    while (pos < length && IsContinuation(mText[static_cast<size_t>(pos)]))
        ++pos;
    return pos;
}

// Refuses a position outside the text or inside a character. Returns 1 when the position was
// already current, yet with force the host still hears CaretMoved, which callers use after
// changing the text around an unchanged offset.
QFRESULT TextEditModel::SetCaretPos(int pos, bool force)
{
    if (pos < 0 || pos > GetLength() || !IsCharacterBoundary(pos))
        return QF_E_INVALIDARG;
    const bool same = pos == mCaretPos;
    if (same && !force) {
        if (mSelLength == 0)
            mSelAnchor = pos;
        return 1;
    }
    // An empty selection keeps its anchor at the caret, so the next Shift movement starts from
    // here. Code that extends a selection must therefore set it before moving the caret.
    if (mSelLength == 0)
        mSelAnchor = pos;
    mCaretPos = pos;
    mHost.CaretMoved();
    return same ? 1 : 0;
}

// Selects between the anchor and the new caret on whichever side it lies: anchor 5 and position 2
// give start 2, length 3.
void TextEditModel::ExtendSelectionTo(int pos)
{
    const int anchor = mSelAnchor;
    SetSelection(std::min(anchor, pos), std::abs(pos - anchor), anchor);
    SetCaretPos(pos, false);
}

// Steps back over spaces, then over the word before them. In "ab cd " from offset 6 it passes the
// space and "cd", stops on the space at 2 and returns 3.
int TextEditModel::FindWordStartBefore() const
{
    if (mCaretPos <= 0)
        return 0;
    int n = mCaretPos - 1;
    while (n > 0 && IsSpace(mText[static_cast<size_t>(n)]))
        --n;
    while (n > 0 && !IsSpace(mText[static_cast<size_t>(n)]))
        --n;
    return IsSpace(mText[static_cast<size_t>(n)]) ? n + 1 : n;
}

// Skips spaces, a word and the spaces after it. In "ab  cd" offset 0 leads to 4, while offset 2,
// already among the spaces, leads past "cd" to the end at 6.
int TextEditModel::FindWordStartAfter() const
{
    const int length = GetLength();
    int n = mCaretPos;
    while (n < length && IsSpace(mText[static_cast<size_t>(n)]))
        ++n;
    while (n < length && !IsSpace(mText[static_cast<size_t>(n)]))
        ++n;
    while (n < length && IsSpace(mText[static_cast<size_t>(n)]))
        ++n;
    return n;
}

// An invalid or empty range leaves the copy equal to the text, so SetText reports 1 and the caret
// stays.
int TextEditModel::EraseRange(int start, int count)
{
    std::string copy = mText;
    if (start >= 0 && count >= 0 && start + count <= GetLength())
        copy.erase(static_cast<size_t>(start), static_cast<size_t>(count));
    if (SetText(String(copy.c_str()), false) != 0)
        return 1;
    SetCaretPos(start, true);
    return 0;
}

void TextEditModel::DeleteSelection()
{
    if (mSelLength == 0)
        return;
    const int start = mSelStart;
    std::string copy = mText;
    copy.erase(static_cast<size_t>(mSelStart), static_cast<size_t>(mSelLength));
    if (SetText(String(copy.c_str()), false) == 0)
        SetCaretPos(start, true);
}

// Fails without touching the text when nothing is selected or the result would exceed the limit.
// With limit 10, 8 bytes of text and 3 selected, 5 new bytes fit and 6 do not.
QFRESULT TextEditModel::ReplaceSelection(const String& text)
{
    if (mSelLength == 0)
        return QF_E_FAIL;
    const std::string insert(text.GetCString());
    if (mMaxLength > 0 && GetLength() - mSelLength + static_cast<int>(insert.size()) > mMaxLength)
        return QF_E_FAIL;
    const int start = mSelStart;
    std::string copy = mText;
    copy.replace(static_cast<size_t>(mSelStart), static_cast<size_t>(mSelLength), insert);
    const int result = SetText(String(copy.c_str()), false);
    SetCaretPos(start + static_cast<int>(insert.size()), true);
    // Needed when the replacement equals the selected text: SetText then returns early and leaves
    // the selection standing.
    ClearSelection();
    return result;
}

// Typing replaces the selection. If the character does not fit even after that, the selection is
// still removed and only the character is dropped: with limit 5, 5 bytes of text and 1 selected, a
// two-byte character would make 6.
int TextEditModel::InsertChar(uint32_t character)
{
    const std::string insert = EncodeUtf8(character);
    if (insert.empty())
        return 1;
    std::string copy = mText;
    if (mSelLength > 0) {
        copy.erase(static_cast<size_t>(mSelStart), static_cast<size_t>(mSelLength));
        SetCaretPos(mSelStart, false);
        ClearSelection();
    }
    int at = mCaretPos;
    bool inserted = false;
    // The limit counts bytes, as the text does; a character never goes in half.
    if (mMaxLength == 0 || static_cast<int>(copy.size() + insert.size()) <= mMaxLength) {
        if (at < 0 || at > static_cast<int>(copy.size())) {
            AssertionFailure(kTextBoxFile, 1415);
            at = std::max(0, std::min(at, static_cast<int>(copy.size())));
        }
        copy.insert(static_cast<size_t>(at), insert);
        inserted = true;
    }
    if (SetText(String(copy.c_str()), false) != 0)
        return 1;
    // Past the whole character, so that the next key never splits it.
    SetCaretPos(inserted ? at + static_cast<int>(insert.size()) : at, true);
    return 0;
}

// The host may edit the text or mark it invalid through the shared parameters. A replacement is
// stored only if still valid, and before PostValidated, so that handlers there find the final text
// in the model. A refused text stays as typed.
RCPtr<LTextValidationParams> TextEditModel::RunValidation()
{
    RCPtr<LTextValidationParams> params(new LTextValidationParams(GetText()));
    mHost.PostValidating(params);
    if (params->mIsValid && params->mText != GetText())
        SetText(params->mText, false);
    if (params->mIsValid)
        mHost.PostValidated(params);
    return params;
}

bool TextEditModel::CanPerformEdit(int32_t operation)
{
    switch (operation) {
    case kEditDelete:
    case kEditCut:
    case kEditCopy:
        return mSelLength > 0;
    case kEditPaste:
        break;
    default:
        AssertionFailure(kTextBoxFile, 217); // treated as paste
        break;
    }
    String clip;
    if (!mHost.GetClipboardText(clip))
        return false;
    // The selected bytes count as free, since pasting replaces them.
    return mMaxLength == 0 || mMaxLength >= GetLength() - mSelLength + clip.GetLength();
}

QFRESULT TextEditModel::PerformEdit(int32_t operation)
{
    switch (operation) {
    case kEditCopy:
    case kEditCut:
        if (mSelLength == 0)
            return QF_E_FAIL;
        // Copied before the cut, because deleting clears the selection.
        mHost.SetClipboardText(
            String(mText.substr(static_cast<size_t>(mSelStart), static_cast<size_t>(mSelLength)).c_str()));
        if (operation == kEditCut)
            DeleteSelection();
        return 0;
    case kEditDelete:
        if (mSelLength == 0)
            return QF_E_FAIL;
        DeleteSelection();
        return 0;
    case kEditPaste: {
        String clip;
        if (!mHost.GetClipboardText(clip))
            return QF_E_FAIL;
        if (mSelLength > 0)
            return ReplaceSelection(clip);
        const std::string insert(clip.GetCString());
        if (mMaxLength > 0 && GetLength() + static_cast<int>(insert.size()) > mMaxLength)
            return QF_E_FAIL;
        const int caret = mCaretPos;
        std::string copy = mText;
        copy.insert(static_cast<size_t>(caret), insert);
        // An empty clipboard text changes nothing and so counts as a failure here.
        if (SetText(String(copy.c_str()), false) != 0)
            return QF_E_FAIL;
        SetCaretPos(caret + static_cast<int>(insert.size()), true);
        return 0;
    }
    default:
        return QF_E_FAIL;
    }
}

// Returns 0 when the key is kept by the box and 1 when it is left to the caller. Exact
// combinations are tried first, then plain characters, then the remaining virtual keys.
int TextEditModel::ProcessKey(const KeyCode& key)
{
    const int length = GetLength();
    // A selection takes precedence over the given range; a count of 0, as at either end of the
    // text, erases nothing.
    auto eraseSelectionOr = [this](int start, int count) {
        if (mSelLength > 0)
            EraseRange(mSelStart, mSelLength);
        else if (count > 0)
            EraseRange(start, count);
        return 0;
    };

    if (key == Vk(kVkLeft)) {
        ClearSelection();
        if (mCaretPos > 0)
            SetCaretPos(PreviousCharacter(mCaretPos), false);
        return 0;
    }
    if (key == Vk(kVkRight)) {
        ClearSelection();
        if (mCaretPos < length)
            SetCaretPos(NextCharacter(mCaretPos), false);
        return 0;
    }
    for (int vertical : {kVkUp, kVkDown})
        for (uint32_t modifiers : {0u, kShift, kCtrl, kCtrl | kShift})
            if (key == Vk(vertical, modifiers))
                return mKeepVerticalKeys ? 0 : 1;
    if (key == Vk(kVkLeft, kShift)) {
        if (mCaretPos == 0)
            return 0;
        const int previous = PreviousCharacter(mCaretPos);
        const int width = mCaretPos - previous;
        // With the caret right of the anchor the selection shrinks, otherwise it grows leftwards.
        // Anchor 2 and caret 5 select 2 to 4; one step over a single-byte character leaves length
        // 2 and caret 4.
        if (mSelLength == 0)
            SetSelection(previous, width, mCaretPos);
        else if (mCaretPos > mSelAnchor)
            SetSelection(mSelStart, mSelLength - width, mSelAnchor);
        else
            SetSelection(mSelStart - width, mSelLength + width, mSelAnchor);
        SetCaretPos(previous, false);
        return 0;
    }
    if (key == Vk(kVkRight, kShift)) {
        if (mCaretPos == length)
            return 0;
        const int next = NextCharacter(mCaretPos);
        const int width = next - mCaretPos;
        // Mirrors the leftward case: anchor 5 and caret 2 shrink from start 2, length 3 to start
        // 3, length 2.
        if (mSelLength == 0)
            SetSelection(mCaretPos, width, mCaretPos);
        else if (mSelAnchor <= mCaretPos)
            SetSelection(mSelStart, mSelLength + width, mSelAnchor);
        else
            SetSelection(mSelStart + width, mSelLength - width, mSelAnchor);
        SetCaretPos(next, false);
        return 0;
    }
    if (key == Vk(kVkLeft, kCtrl)) {
        ClearSelection();
        SetCaretPos(FindWordStartBefore(), false);
        return 0;
    }
    if (key == Vk(kVkRight, kCtrl)) {
        ClearSelection();
        SetCaretPos(FindWordStartAfter(), false);
        return 0;
    }
    if (key == Vk(kVkLeft, kCtrl | kShift)) {
        ExtendSelectionTo(FindWordStartBefore());
        return 0;
    }
    if (key == Vk(kVkRight, kCtrl | kShift)) {
        ExtendSelectionTo(FindWordStartAfter());
        return 0;
    }
    if (key == Vk(kVkHome)) {
        ClearSelection();
        SetCaretPos(0, false);
        return 0;
    }
    if (key == Vk(kVkEnd)) {
        ClearSelection();
        SetCaretPos(length, false);
        return 0;
    }
    if (key == Vk(kVkHome, kShift)) {
        if (mCaretPos == 0)
            return 0;
        // Selects from the start up to the anchor, dropping what was selected right of it: anchor
        // 3 and caret 6 turn 3 to 5 into 0 to 2.
        SetSelection(0, mSelAnchor, mSelAnchor);
        SetCaretPos(0, false);
        return 0;
    }
    if (key == Vk(kVkEnd, kShift)) {
        if (mCaretPos == length)
            return 0;
        SetSelection(mSelAnchor, length - mSelAnchor, mSelAnchor);
        SetCaretPos(length, false);
        return 0;
    }
    if (key == Vk(kVkBack) || key == Vk(kVkDelete, kShift)) {
        const int previous = PreviousCharacter(mCaretPos);
        return eraseSelectionOr(previous, mCaretPos - previous);
    }
    if (key == Vk(kVkDelete))
        return eraseSelectionOr(mCaretPos, NextCharacter(mCaretPos) - mCaretPos);
    if (key == Vk(kVkDelete, kCtrl))
        return eraseSelectionOr(mCaretPos, length - mCaretPos);
    // Accepted text lets Return go on to the caller; refused text keeps the key here.
    if (key == Vk(kVkReturn))
        return RunValidation()->mIsValid ? 1 : 0;

    if (key.code < 0)
        return 0;
    if (key.IsPlain()) {
        const uint32_t character = static_cast<uint32_t>(key.code & 0xFFFF);
        if (!IsPrintable(character) || character == static_cast<uint32_t>(kVKeyTab))
            return character == kVkBack ? 0 : 1;
        if (!mCharFilter.empty()) {
            // With "0123456789" as an allowing filter, "7" is found and typed, while "x" is not
            // found and is swallowed. A forbidding filter reverses both.
            const bool found = mCharFilter.find(EncodeUtf8(character)) != std::string::npos;
            if (found != mCharFilterAllows)
                return 0;
        }
        InsertChar(character);
        return 0;
    }
    if ((key.code & kKeyVirtual) == 0)
        return 0;
    const int vk = key.VirtualKey();
    // Keys that type text are kept, unless Ctrl, Alt or Cmd is held; such combinations go on to
    // the caller, as do other virtual keys.
    const bool typing = vk == kVkSpace || (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
    if (!typing)
        return 1;
    return (key.code & (kKeyCtrl | kKeyAlt | kKeyCmd)) != 0 ? 1 : 0;
}

} // namespace QF
