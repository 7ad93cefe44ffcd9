// The text box's editing model: the key table from given text, caret and
// selection states, typing through the filter and the maximum length, the
// edit commands with the clipboard, validation, and UTF-8 text that the
// keys never split.

#include "QFFramework/Controls/TextEditModel.h"

#include "tests/support/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace QF;

// Logs the model's callbacks by name in the order they arrive, so a test can compare a whole
// sequence at once, and keeps a clipboard in memory, so no test touches the system's own.
struct RecordingHost : TextEditHost
{
    std::vector<std::string> events;
    // Runs inside PostValidating, on the same parameters object the model passed in, so what it
    // writes to mIsValid or mText is there when the call returns. Left empty, it changes nothing.
    std::function<void(LTextValidationParams&)> validator;
    String clipboard;
    // Kept apart from the string: with false, a paste finds nothing even though clipboard still
    // holds text from an earlier copy.
    bool hasClipboard = false;

    void TextChanged() override { events.push_back("change"); }
    void PostValidating(const RCPtr<LTextValidationParams>& p) override
    {
        events.push_back("validating");
        if (validator)
            validator(*p);
    }
    void PostValidated(const RCPtr<LTextValidationParams>&) override { events.push_back("validated"); }
    bool GetClipboardText(String& text) override
    {
        text = clipboard;
        return hasClipboard;
    }
    void SetClipboardText(const String& text) override
    {
        clipboard = text;
        hasClipboard = true;
    }
};

constexpr int kLeft = 37, kRight = 39, kUp = 38, kHome = 36, kEnd = 35, kBack = 8, kDelete = 46, kReturn = 13;

KeyCode Vk(int number, uint32_t modifiers = 0)
{
    return KeyCode::FromVirtualKey(number, modifiers);
}

KeyCode Char(uint32_t c)
{
    return KeyCode::FromCharacter(c, 0);
}

// The host has to stay declared before the model: members are built in this order and destroyed in
// reverse, and the model is built from the host.
struct Fixture
{
    RecordingHost host;
    TextEditModel model{host};

    // Text, caret, then a selection (start, length, anchor) when length > 0.
    void Start(const char* text, int caret, int selStart = 0, int selLength = 0, int anchor = -1)
    {
        // The text goes first because a caret position beyond the current text is refused; the
        // positions only make sense for the new text.
        model.SetText(String(text), true);
        model.SetCaretPos(caret, false);
        // Without an explicit anchor the caret serves as one. With length 0 this call leaves
        // nothing selected.
        model.SetSelection(selStart, selLength, anchor < 0 ? caret : anchor);
        // Setting the text announces a change, so the log is emptied here and a test sees only the
        // events of its own steps.
        host.events.clear();
    }
    std::string Text() const { return model.GetText().GetCString(); }
    // GetSelection gives the last selected byte, not the one after it, hence the + 1: first 2 and
    // last 4 become (2, 3). Meant for a model that has a selection; check HasSelection when that
    // is in doubt.
    std::pair<int, int> Selection() const
    {
        int first, last;
        model.GetSelection(first, last);
        return {first, last - first + 1};
    }
};

TEST(TextEditModel, KeyTable)
{
    // The first five fields are the state and the key, the rest the outcome. An expectSelLength of
    // 0 means that no selection may be left, and expectSelStart is then not looked at. An
    // expectResult of 0 is a consumed key, 1 one that is left to the parent.
    struct Row
    {
        const char* text;
        int caret, selStart, selLength, anchor;
        KeyCode key;
        const char* expectText;
        int expectCaret, expectSelStart, expectSelLength, expectResult;
    };
    const uint32_t shift = kModifierShift, ctrl = kModifierCtrl;
    // With Ctrl the caret moves between word starts: in "ab  cd" it goes from 6 back to 4, and
    // from 0 over the word and both spaces to 4. Ctrl+Delete removes everything from the caret on,
    // so "abcdef" at 2 becomes "ab".
    const Row rows[] = {
        {"abc", 0, 1, 1, 1, Vk(kLeft), "abc", 0, 0, 0, 0},   // at 0: still consumed, selection cleared
        {"abc", 3, 0, 0, -1, Vk(kRight), "abc", 3, 0, 0, 0}, // at the end likewise
        {"abc", 1, 0, 0, -1, Vk(kUp), "abc", 1, 0, 0, 1},    // vertical keys go to the parent
        {"abc", 1, 0, 0, -1, Vk(kUp, ctrl | shift), "abc", 1, 0, 0, 1},
        {"ab  cd", 6, 0, 0, -1, Vk(kLeft, ctrl), "ab  cd", 4, 0, 0, 0},
        {"ab  cd", 0, 0, 0, -1, Vk(kRight, ctrl), "ab  cd", 4, 0, 0, 0},
        {"ab  cd", 0, 0, 0, -1, Vk(kLeft, ctrl), "ab  cd", 0, 0, 0, 0},
        {"ab  cd", 6, 0, 0, -1, Vk(kRight, ctrl), "ab  cd", 6, 0, 0, 0},
        {"ab  cd", 6, 0, 0, -1, Vk(kLeft, ctrl | shift), "ab  cd", 4, 4, 2, 0},
        {"abcdef", 2, 0, 0, -1, Vk(kHome), "abcdef", 0, 0, 0, 0},
        {"abcdef", 2, 0, 0, -1, Vk(kEnd), "abcdef", 6, 0, 0, 0},
        {"abcdef", 4, 0, 0, -1, Vk(kHome, shift), "abcdef", 0, 0, 4, 0}, // the anchor is the caret
        {"abcdef", 3, 3, 2, 5, Vk(kHome, shift), "abcdef", 0, 0, 5, 0},  // from the anchor
        {"abcdef", 2, 0, 0, -1, Vk(kEnd, shift), "abcdef", 6, 2, 4, 0},
        {"abcdef", 3, 0, 0, -1, Vk(kBack), "abdef", 2, 0, 0, 0},
        {"abcdef", 3, 0, 0, -1, Vk(kDelete, shift), "abdef", 2, 0, 0, 0}, // Shift+Delete is Backspace
        {"abcdef", 0, 0, 0, -1, Vk(kBack), "abcdef", 0, 0, 0, 0},
        {"abcdef", 3, 0, 0, -1, Vk(kDelete), "abcef", 3, 0, 0, 0},
        {"abcdef", 3, 1, 2, 1, Vk(kDelete), "adef", 1, 0, 0, 0},
        {"abcdef", 2, 0, 0, -1, Vk(kDelete, ctrl), "ab", 2, 0, 0, 0},
        {"abc", 1, 0, 0, -1, Char('x'), "axbc", 2, 0, 0, 0},
        {"abc", 1, 0, 2, 0, Char('x'), "xc", 1, 0, 0, 0},       // typing replaces the selection
        {"abc", 1, 0, 0, -1, Char(9), "abc", 1, 0, 0, 1},       // Tab is not typed
        {"abc", 1, 0, 0, -1, Vk('A', ctrl), "abc", 1, 0, 0, 1}, // Ctrl+A is not select-all
        {"abc", 1, 0, 0, -1, Vk('A'), "abc", 1, 0, 0, 0},
        {"abc", 1, 0, 0, -1, Vk(112 /* F1 */), "abc", 1, 0, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " caret " + std::to_string(r.caret) + " key " +
                     std::to_string(r.key.code));
        // A new model for each row, so no caret, selection or text carries over from the row
        // before.
        Fixture f;
        f.Start(r.text, r.caret, r.selStart, r.selLength, r.anchor);
        EXPECT_EQ(f.model.ProcessKey(r.key), r.expectResult);
        EXPECT_EQ(f.Text(), r.expectText);
        EXPECT_EQ(f.model.GetCaretPos(), r.expectCaret);
        if (r.expectSelLength > 0)
            EXPECT_EQ(f.Selection(), std::make_pair(r.expectSelStart, r.expectSelLength));
        else
            EXPECT_FALSE(f.model.HasSelection());
    }
}

// The anchor stays at 5 while the caret moves. Three steps left put the caret at 2 and select
// bytes 2 to 4; one step right puts it at 3 and leaves bytes 3 and 4.
TEST(TextEditModel, ShiftArrowsGrowAndShrinkFromTheAnchor)
{
    Fixture f;
    f.Start("abcdefg", 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.model.ProcessKey(Vk(kLeft, kModifierShift)), 0);
    EXPECT_EQ(f.Selection(), std::make_pair(2, 3));
    EXPECT_EQ(f.model.GetSelectionAnchor(), 5);
    f.model.ProcessKey(Vk(kRight, kModifierShift));
    EXPECT_EQ(f.Selection(), std::make_pair(3, 2));
    EXPECT_EQ(f.model.GetCaretPos(), 3);
}

TEST(TextEditModel, CharacterFilterAllowsOrDenies)
{
    Fixture f;
    f.Start("", 0);
    f.model.SetCharFilter(String("0123456789"), true);
    for (uint32_t c : {'1', 'a', '.', '2'})
        EXPECT_EQ(f.model.ProcessKey(Char(c)), 0) << "consumed either way";
    EXPECT_EQ(f.Text(), "12");
    // The same characters are now the forbidden ones. The "12" already typed stays, since the
    // filter is asked about new characters: '3' is dropped, 'a' and '.' are added.
    f.model.SetCharFilter(String("0123456789"), false);
    for (uint32_t c : {'3', 'a', '.'})
        f.model.ProcessKey(Char(c));
    EXPECT_EQ(f.Text(), "12a.");
}

TEST(TextEditModel, MaximumLengthLimitsTypingPasteAndShortens)
{
    Fixture f;
    f.Start("abcdef", 6);
    // The caret stood at 6, behind the cut, and has to come back to the new end at 3, or it would
    // point outside the text.
    f.model.SetMaxLength(3);
    EXPECT_EQ(f.Text(), "abc");
    EXPECT_EQ(f.model.GetCaretPos(), 3);
    EXPECT_EQ(f.model.InsertChar('x'), 1) << "at the limit nothing goes in";
    // Filling the clipboard first leaves the length limit as the only reason for the paste to be
    // refused.
    f.host.SetClipboardText(String("Z"));
    EXPECT_FALSE(f.model.CanPerformEdit(TextEditModel::kEditPaste)) << "the menu item shows disabled";
    EXPECT_EQ(f.model.PerformEdit(TextEditModel::kEditPaste), QF_E_FAIL);
    EXPECT_EQ(f.Text(), "abc");
    f.model.SetMaxLength(0);
    EXPECT_EQ(f.Text(), "abc") << "0 never shortens";
}

TEST(TextEditModel, EditCommandsGoThroughTheClipboard)
{
    Fixture f;
    // Selects "cd", bytes 2 and 3. The cut takes them out and puts the caret where they began, at
    // 2.
    f.Start("abcdef", 4, 2, 2, 2);
    EXPECT_TRUE(f.model.CanPerformEdit(TextEditModel::kEditCut));
    EXPECT_EQ(f.model.PerformEdit(TextEditModel::kEditCut), 0);
    EXPECT_EQ(f.Text(), "abef");
    EXPECT_EQ(f.model.GetCaretPos(), 2);
    EXPECT_EQ(std::string(f.host.clipboard.GetCString()), "cd");

    f.Start("abcdef", 4, 2, 2, 2);
    f.host.SetClipboardText(String("XY"));
    // The two pasted bytes replace "cd" from 2 on, so the caret ends behind them at 2 + 2 = 4.
    EXPECT_EQ(f.model.PerformEdit(TextEditModel::kEditPaste), 0);
    EXPECT_EQ(f.Text(), "abXYef");
    EXPECT_EQ(f.model.GetCaretPos(), 4);

    f.Start("abc", 1);
    EXPECT_EQ(f.model.PerformEdit(TextEditModel::kEditCopy), QF_E_FAIL) << "nothing selected";
    EXPECT_EQ(f.model.PerformEdit(TextEditModel::kEditDelete), QF_E_FAIL);
    // The string still holds "XY"; the flag alone makes the paste impossible. It also decides the
    // unknown operation below, which gets the answer for paste.
    f.host.hasClipboard = false;
    EXPECT_FALSE(f.model.CanPerformEdit(TextEditModel::kEditPaste));
    EXPECT_EQ(f.model.PerformEdit(TextEditModel::kEditPaste), QF_E_FAIL);
    // Has to exist before the call that asserts, as it can only record what happens during its
    // lifetime.
    qm25ta::AssertionRecorder assertions;
    EXPECT_FALSE(f.model.CanPerformEdit(7)) << "an unknown operation is asked as paste";
    EXPECT_TRUE(assertions.Has("Controls/TextBox", 217));
}

TEST(TextEditModel, ReturnRunsValidation)
{
    Fixture f;
    f.Start("7", 1);
    f.host.validator = [](LTextValidationParams& p) { p.mIsValid = false; };
    EXPECT_EQ(f.model.ProcessKey(Vk(kReturn)), 0) << "a refusal consumes Return";
    EXPECT_EQ(f.Text(), "7");
    // A refusal ends the sequence: neither a change nor the final notice follows.
    EXPECT_EQ(f.host.events, (std::vector<std::string>{"validating"}));

    f.host.events.clear();
    // A validator may also rewrite the text. The new text is stored, and announced as a change,
    // before "validated" is posted, so that a listener there finds "07" in place.
    f.host.validator = [](LTextValidationParams& p) { p.mText = String("07"); };
    EXPECT_EQ(f.model.ProcessKey(Vk(kReturn)), 1) << "a valid text lets Return through";
    EXPECT_EQ(f.Text(), "07");
    EXPECT_EQ(f.host.events, (std::vector<std::string>{"validating", "change", "validated"}));
}

TEST(TextEditModel, ClampToIntegerRange)
{
    struct Row
    {
        const char* text;
        bool correct;
        const char* expectText;
        bool expectValid;
    };
    // Without correction the text is left alone and only judged: "007" is refused although 7 lies
    // within 0 to 100, so the spelling counts as well as the value. With correction the text is
    // replaced and then valid: 150 becomes 100, and "abc", which has no number, becomes 0.
    for (const Row& r :
         {Row{"50", false, "50", true}, Row{"150", false, "150", false}, Row{"150", true, "100", true},
          Row{" -5x", true, "0", true}, Row{"abc", true, "0", true}, Row{"007", false, "007", false}}) {
        SCOPED_TRACE(r.text);
        LTextValidationParams p{String(r.text)};
        p.ClampToIntegerRange(0, 100, r.correct);
        EXPECT_EQ(std::string(p.mText.GetCString()), r.expectText);
        EXPECT_EQ(p.mIsValid, r.expectValid);
    }
}

TEST(TextEditModel, Utf8CharactersAreNeverSplit)
{
    Fixture f;
    f.Start("a", 1);
    EXPECT_EQ(f.model.InsertChar(0xE9), 0); // é: two bytes
    EXPECT_EQ(f.Text(), "a\xC3\xA9");
    // Positions count bytes: 'a' takes one and the new character two, so the caret is at 3 and not
    // at 2.
    EXPECT_EQ(f.model.GetCaretPos(), 3) << "past the whole character";
    f.model.ProcessKey(Char('b'));
    // The literal is in two parts because 'b' is a hex digit and would otherwise be read as part
    // of the \xA9 escape.
    EXPECT_EQ(f.Text(), "a\xC3\xA9"
                        "b");
    // From 4 the first step goes to 3, and the second passes both bytes of the character to reach
    // 1.
    f.model.ProcessKey(Vk(kLeft));
    f.model.ProcessKey(Vk(kLeft));
    EXPECT_EQ(f.model.GetCaretPos(), 1);
    f.model.ProcessKey(Vk(kRight, kModifierShift));
    EXPECT_EQ(f.Selection(), std::make_pair(1, 2));
    // End without Shift drops the selection, so the two Backspaces each remove one character,
    // first 'b' and then the accented one, rather than the selected range.
    f.model.ProcessKey(Vk(kEnd));
    f.model.ProcessKey(Vk(kBack));
    f.model.ProcessKey(Vk(kBack));
    EXPECT_EQ(f.Text(), "a") << "Backspace takes the whole character";
    EXPECT_EQ(f.model.SetCaretPos(0, false), 0);
    f.model.SetText(String("\xC3\xA9z"), false);
    EXPECT_EQ(f.model.SetCaretPos(1, false), QF_E_INVALIDARG) << "no caret inside a character";
    // The limit counts bytes too. One byte would cut the leading two-byte character in half, so
    // nothing at all remains.
    f.model.SetMaxLength(1);
    EXPECT_EQ(f.Text(), "") << "shortening drops a character whole";
}

TEST(TextEditModel, TextChangesAreAnnouncedAndMarkTheBoxModified)
{
    Fixture f;
    EXPECT_EQ(f.model.SetText(String("abc"), true), 0);
    EXPECT_EQ(f.model.SetText(String("abc"), true), 1) << "the same text changes nothing";
    EXPECT_EQ(f.host.events, (std::vector<std::string>{"change"}));
    EXPECT_TRUE(f.model.IsModified());
    // In a text of three bytes 3 is still a valid caret, at the end; 4 is the first position
    // outside.
    EXPECT_EQ(f.model.SetCaretPos(4, false), QF_E_INVALIDARG);
    // An end of -1 stands for the end of the text, here selecting bytes 0 to 2.
    f.model.SelectRange(0, -1);
    EXPECT_EQ(f.Selection(), std::make_pair(0, 3));
    f.model.SelectRange(1, 5); // outside the text: ignored
    EXPECT_EQ(f.Selection(), std::make_pair(0, 3));
}

} // namespace
