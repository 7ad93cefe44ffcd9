// The text box control over its editing model: geometry and hit testing
// with a fixed-width measurement renderer (10 px a character), typing and
// validation through the box's own notifications, and the caret blink.

#include "QFFramework/Application/FrameworkAppServices.h"
#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/RecordingRenderer.h"

#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/TextBox.h"
#include "QFFramework/Notification/Notification.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace QF;

constexpr int kReturn = 13;
// The clock in seconds that the boxes read through SetTimeSource. It stands still until a test
// sets it, which makes the blink times exact.
double gNow = 0;

// Keeps the names of the notifications received, in order, and lets a test play the validator
// through onValidating.
class Recorder : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& n) override
    {
        names.push_back(n->GetName());
        // The callback changes the payload while the notification is being delivered, so the box
        // finds the verdict or the replaced text in it afterwards.
        if (onValidating && names.back() == "NID_TEXTBOX_VALIDATING")
            onValidating(*dynamic_cast<LTextValidationParams*>(n->GetPayload().Get()));
    }
    std::vector<std::string> names;
    std::function<void(LTextValidationParams&)> onValidating;
};

struct TextBoxFixture : testing::Test
{
    TextBoxFixture()
    {
        // The provider's lambda holds a reference to the measurer, which keeps it alive until the
        // destructor clears the provider.
        RCPtr<LMeasurementRenderer> measurer(new qm25ta::RecordingRenderer);
        SetAppMeasurementRendererProvider([measurer] { return measurer; });
        // The clock is a global and keeps the last value of the previous test, so it goes back to
        // zero here.
        gNow = 0;
        LTextBox::SetTimeSource([] { return gNow; });
        window = LRootWindow::Create();
        top = qm25ta::MakeControl<LPanel>(nullptr, "top", {0, 0, true, 0, 0, 400, 100});
        window->SetRootControl(top);
        // A 100 x 20 box whose text area is inset 5 px left and right, 2 px at the top.
        auto d = LControlDescriptor::Create(String("Control"), String("box"), nullptr);
        LLayoutDescriptor& l = *d->mLayoutRCPtr;
        l.mXSize.mAbs = 100;
        l.mYSize.mAbs = 20;
        RCPtr<LLookDescriptor> look(new LLookDescriptor(0xFF202020u));
        look->mHasTextProperties = true;
        look->mTextLeftAbs = 5;
        // An edge is a share of the box plus a fixed offset: 1 * 100 - 5 puts the right edge at
        // 95. With the left edge at 5, the text area is 90 px wide.
        look->mTextRightRel = 1;
        look->mTextRightAbs = -5;
        look->mTextTopAbs = 2;
        look->mTextBottomRel = 1;
        d->mLookSet.mLooks.push_back(look);
        // The create function decides the class of the control, so the descriptor's class name can
        // stay the plain Control.
        d->mCreateFunction = &LControl::CreateInstance<LTextBox>;
        RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, top);
        box = RCPtr<LTextBox>(dynamic_cast<LTextBox*>(c.Get()));
        recorder = RCPtr<Recorder>(new Recorder);
        // Subscribed after the box exists, and to these three names alone, so the exact lists in
        // the tests contain nothing from its creation.
        for (const char* name :
             {"NID_TEXTBOX_TEXT_CHANGE", "NID_TEXTBOX_VALIDATING", "NID_TEXTBOX_VALIDATED"})
            recorder->Subscribe(RCPtr<LNotificationDistributor>(box.Get()), name);
    }
    ~TextBoxFixture() override
    {
        // The controls leave the window while clock and measurer are still set. Both are settings
        // shared by all text boxes and would otherwise carry over into the next test.
        window->SetRootControl(nullptr);
        LTextBox::SetTimeSource(nullptr);
        SetAppMeasurementRendererProvider(nullptr);
    }
    // Passes the key straight to the box. A result of 0 means the box consumed the key, 1 that it
    // goes on to the parent.
    QFRESULT Key(const KeyCode& key) { return box->ProcessKey(LKeyParam::Create(key, false)); }
    std::string Text() const { return box->GetLabel().GetCString(); }

    qm25ta::AssertionRecorder assertions;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    RCPtr<LTextBox> box;
    RCPtr<Recorder> recorder;
};

TEST_F(TextBoxFixture, CharacterGeometryAndHitTesting)
{
    ASSERT_TRUE(box);
    box->SetText(String("abcd"));
    // Rectangles count their last pixel as included: a character 10 px wide has a width of 9, and
    // the empty one at the end has 0 - 1 = -1.
    const RectT<float> first = box->GetCharRect(0);
    EXPECT_EQ((std::vector<float>{first.x, first.y, first.width, first.height}),
              (std::vector<float>{5, 2, 9, 10}));
    const RectT<float> end = box->GetCharRect(4); // the empty character after the text
    EXPECT_EQ((std::vector<float>{end.x, end.width}), (std::vector<float>{45, -1}));
    // Characters 1 and 2 run from 5 + 10 = 15 over 20 px, so the width is 19.
    const RectT<float> range = box->GetRangeRect(2, 1); // either order
    EXPECT_EQ((std::vector<float>{range.x, range.width}), (std::vector<float>{15, 19}));
    // The position just after the text is still valid and raises nothing; one further gives a
    // rectangle of width 0 and an assertion.
    EXPECT_FALSE(assertions.Has("Controls/TextBox", 1153));
    const RectT<float> outside = box->GetCharRect(5);
    EXPECT_EQ(outside.width, 0);
    EXPECT_TRUE(assertions.Has("Controls/TextBox", 1153));

    struct Case
    {
        const char* text;
        int x;
        // A position counts bytes, and the nearer edge of the character wins. The letter a covers
        // 5 to 15, so x 9 gives 0 and x 10 gives 1. The accented letter takes two bytes, which is
        // why the position after it is 2 and 1 is not a valid answer.
        int position;
    };
    const Case cases[] = {
        {"abcd", -30, 0},                          // left of the text
        {"abcd", 9, 0},                            // left half of a
        {"abcd", 10, 1},                           // right half of a
        {"abcd", 44, 4},                           // right half of the last letter
        {"abcd", 300, 4},                          // right of the box
        {"", 50, 0},         {"\xC3\xA9x", 20, 2}, // never inside a two-byte character
        {"\xC3\xA9x", 6, 0},
    };
    for (const Case& c : cases) {
        box->SetText(String(c.text));
        EXPECT_EQ(box->HitTest({c.x, 10}), c.position) << c.text << " at " << c.x;
    }
}

TEST_F(TextBoxFixture, TypingSetsTheControlTextExtentAndCaret)
{
    EXPECT_EQ(Key(KeyCode::FromCharacter('4', 0)), 0);
    EXPECT_EQ(Key(KeyCode::FromCharacter('2', 0)), 0);
    EXPECT_EQ(Text(), "42");
    // One change notification per key, and no validation while typing.
    EXPECT_EQ(recorder->names, (std::vector<std::string>(2, "NID_TEXTBOX_TEXT_CHANGE")));
    // Two characters of 10 px each. The next one would start at 5 + 20 = 25, which puts the caret
    // at 24.
    EXPECT_EQ(box->GetClientExtent().x, 20);
    // The caret stands one pixel left of the next character's box.
    EXPECT_EQ(box->GetCaretRect().x, 24);
    EXPECT_EQ(box->GetCaretRect().height, 10);
    EXPECT_TRUE(box->GetModel().IsModified());

    // A click on the right half of 4 puts the caret after it; Shift extends.
    box->OnLeftButtonDown(LMouseButtonParam::Create(0, {12, 5}, 0, false, 1, 0));
    EXPECT_EQ(box->GetModel().GetCaretPos(), 1);
    // x 90 is past the text, so the caret moves to position 2 while the anchor stays at 1. A
    // selection names its first and last character, both included, so {1, 1} is the single
    // character 2.
    box->OnLeftButtonDown(LMouseButtonParam::Create(0, {90, 5}, 0x8, false, 1, 0));
    int first = 0, last = 0;
    box->GetModel().GetSelection(first, last);
    EXPECT_EQ(std::vector<int>({first, last}), std::vector<int>({1, 1}));
}

TEST_F(TextBoxFixture, ReturnValidatesThroughTheBoxNotifications)
{
    box->SetText(String("7"));
    // Setting the text may have been recorded already; the list below is to hold only what Return
    // causes.
    recorder->names.clear();
    // A refusal stops the sequence: the text stays, and no validated notification follows.
    recorder->onValidating = [](LTextValidationParams& p) { p.mIsValid = false; };
    EXPECT_EQ(Key(KeyCode::FromVirtualKey(kReturn, 0)), 0); // refused: consumed
    EXPECT_EQ(Text(), "7");
    EXPECT_EQ(recorder->names, std::vector<std::string>({"NID_TEXTBOX_VALIDATING"}));

    recorder->names.clear();
    // The validator may correct the text. The box takes over 07, which is why a change
    // notification appears between validating and validated.
    recorder->onValidating = [](LTextValidationParams& p) { p.mText = String("07"); };
    EXPECT_EQ(Key(KeyCode::FromVirtualKey(kReturn, 0)), 1); // valid: goes on to the parent
    EXPECT_EQ(Text(), "07");
    EXPECT_EQ(recorder->names, (std::vector<std::string>{"NID_TEXTBOX_VALIDATING", "NID_TEXTBOX_TEXT_CHANGE",
                                                         "NID_TEXTBOX_VALIDATED"}));
    // Validate asks the same callback again, which leaves the verdict valid, so the result is
    // true.
    EXPECT_TRUE(box->Validate());
}

TEST_F(TextBoxFixture, CaretBlinksHalfASecondOnAndThreeTenthsOffWhileFocused)
{
    // The first argument holds the old conditions and the second the new ones. This is the box
    // gaining focus at time 0, and the swapped call at the end is it losing focus.
    box->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0, kCondHasFocus, {0, 0})));
    struct Step
    {
        double at;
        bool visible;
    };
    // One cycle lasts 0.8 s: on from 0, off from 0.5, on from 0.8, off from 1.3. The pairs of
    // steps sit just before and exactly on each switch.
    for (const Step& s : {Step{0.49, true}, Step{0.5, false}, Step{0.79, false}, Step{0.8, true},
                          Step{1.29, true}, Step{1.3, false}}) {
        gNow = s.at;
        // The clock alone changes nothing; the box compares the time and switches the caret in its
        // idle call.
        box->ProcessIdle();
        EXPECT_EQ(box->IsCaretVisible(), s.visible) << s.at;
    }
    // A caret move shows it at once for another half second.
    Key(KeyCode::FromCharacter('x', 0));
    EXPECT_TRUE(box->IsCaretVisible());
    // The key came at 1.3, so the caret stays on until 1.8. In the old rhythm it would be off at
    // 1.79.
    gNow = 1.79;
    box->ProcessIdle();
    EXPECT_TRUE(box->IsCaretVisible());

    box->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(kCondHasFocus, 0, {0, 0})));
    EXPECT_FALSE(box->IsCaretVisible());
    EXPECT_EQ(box->GetScrollOffset().x, 0);
}

TEST_F(TextBoxFixture, DoubleClickOrCtrlClickSelectsTheWordWithoutTrailingSpaces)
{
    ASSERT_TRUE(box);
    // Characters 0 to 4 are alpha, 5 and 6 the two spaces, and 7 to 10 beta.
    box->SetText(String("alpha  beta"));
    struct Case
    {
        int character; // clicked in its middle
        bool doubleClick;
        uint32_t modifiers;
        int first, last; // the selection afterwards, both characters included
    } cases[] = {
        {1, true, 0, 0, 4},  // alpha without the two spaces
        {8, true, 0, 7, 10}, // beta up to the end
        {9, false, kModifierCtrl, 7, 10},
    };
    for (const Case& c : cases) {
        // Three pixels into the character, so in its left half: for character 1 this is x 18. A
        // plain press therefore puts the caret in front of the character.
        const PointT<int> at{5 + 10 * c.character + 3, 8};
        RCPtr<LMouseButtonParam> p = LMouseButtonParam::Create(1, at, c.modifiers, c.doubleClick, 0, 0);
        // The press comes without modifiers or double click in every case, so the word selection
        // has to come from the click that follows.
        box->OnLeftButtonDown(LMouseButtonParam::Create(1, at, 0, false, 1, 0));
        EXPECT_EQ(box->OnLeftClick(p), 0);
        int first = -1, last = -1;
        box->GetModel().GetSelection(first, last);
        EXPECT_EQ((std::vector<int>{first, last}), (std::vector<int>{c.first, c.last})) << c.character;
    }
    // A plain click leaves the caret where the press put it.
    box->OnLeftButtonDown(LMouseButtonParam::Create(1, {5 + 10 * 2 + 3, 8}, 0, false, 1, 0));
    box->OnLeftClick(LMouseButtonParam::Create(1, {5 + 10 * 2 + 3, 8}, 0, false, 0, 0));
    int first = -1, last = -1;
    box->GetModel().GetSelection(first, last);
    // An empty selection is expressed as a last character one below the first, because both ends
    // are included.
    EXPECT_EQ(last, first - 1) << "nothing selected";
    EXPECT_EQ(box->GetModel().GetCaretPos(), 2);
}

TEST_F(TextBoxFixture, DraggingIntoTheRightMarginScrollsAtEightyPixelsASecond)
{
    ASSERT_TRUE(box);
    uint32_t ticks = 100000;
    // The lambda refers to the local variable, so the provider has to be cleared before the test
    // returns.
    SetAppTickCountProvider([&ticks] { return ticks; });
    box->SetAutoScroll(0, true);
    // 30 characters of 10 px. The scroll limit is the part that does not fit, 210, plus 3 px, so
    // 213.
    box->SetText(String("abcdefghijklmnopqrstuvwxyz0123")); // 300 px in a 90 px text area
    EXPECT_EQ(box->GetMaxScrollX(), 300 - 90 + 3);
    // Press near the left edge, drag to 5 px inside the right edge of the text area (x 95).
    window->ProcessMouseMove({10, 8}, 0, 0);
    // The press goes through the window and not straight to the box, so the later moves reach the
    // box as a drag.
    window->ProcessMouseButton(0, 1, 0, {10, 8}, 0);
    window->ProcessMouseMove({50, 8}, 1, 0);
    window->ProcessMouseMove({90, 8}, 1, 0);
    ASSERT_TRUE(box->IsScrollAnimating(0));
    // 16 * 5 gives 80 px a second for a pointer 5 px inside the edge. No time has passed yet, so
    // the offset is still 0.
    EXPECT_EQ(box->GetScrollVelocity(0), (15 + 1) * 5.0);
    EXPECT_EQ(box->GetScrollOffset().x, 0);
    // Ticks are milliseconds. The dispatch that follows moves the animation on by the time elapsed
    // since the last step.
    ticks += 1000;
    window->DispatchKeyParams(true);
    EXPECT_EQ(box->GetScrollOffset().x, 80) << "one second later";
    int first = -1, last = -1;
    box->GetModel().GetSelection(first, last);
    EXPECT_EQ(first, 1) << "from the press (x 10 is in the right half of the first letter)";
    // HitTest takes the scroll offset into account: 90 - 5 + 80 = 165 lies in the right half of
    // character 16, giving position 17 and a last character of 16. Without scrolling it would be
    // 8, which is what the check below excludes.
    EXPECT_EQ(last, box->HitTest({90, 8}) - 1) << "the selection follows the text under the pointer";
    EXPECT_GT(last, 8);

    // Back between the margins the scrolling stops; a release stops it too.
    window->ProcessMouseMove({50, 8}, 1, 0);
    EXPECT_FALSE(box->IsScrollAnimating(0));
    window->ProcessMouseMove({92, 8}, 1, 0);
    EXPECT_TRUE(box->IsScrollAnimating(0));
    window->ProcessMouseButton(1, 1, 0, {92, 8}, 0);
    EXPECT_FALSE(box->IsScrollAnimating(0));
    // Another second passes after the release. An offset still at 80 shows that the animation has
    // really ended and was not merely reported so.
    ticks += 1000;
    window->DispatchKeyParams(true);
    EXPECT_EQ(box->GetScrollOffset().x, 80);

    // The caret back at the start scrolls the text back to its start.
    box->GetModel().SetCaretPos(0, false);
    EXPECT_EQ(box->GetScrollOffset().x, 0);
    box->GetModel().SetCaretPos(box->GetModel().GetLength(), false);
    EXPECT_EQ(box->GetScrollOffset().x, box->GetMaxScrollX()) << "and the end to the end";
    SetAppTickCountProvider(nullptr);
}

TEST_F(TextBoxFixture, LooksFollowFocusHoverSelectionAndTheHint)
{
    // A box of twelve looks, each with the text area of look 0.
    auto d = LControlDescriptor::Create(String("Control"), String("looks"), nullptr);
    d->mLayoutRCPtr->mXSize.mAbs = 100;
    d->mLayoutRCPtr->mYSize.mAbs = 20;
    d->mLayoutRCPtr->mYPlacement.mPosition.mAbs = 40;
    d->mLayoutRCPtr->mTabStop = 1;
    // Each look has its own fill. The box shows one main look for its state and lays others over
    // it with a weight: look 9 for the hint, 10 for the selection and 11 for the selection under
    // the pointer.
    for (int i = 0; i < 12; ++i) {
        RCPtr<LLookDescriptor> look(new LLookDescriptor(0xFF000000u | static_cast<uint32_t>(i + 1)));
        look->mHasTextProperties = true;
        look->mTextLeftAbs = 5;
        look->mTextRightRel = 1;
        look->mTextRightAbs = -5;
        look->mTextBottomRel = 1;
        d->mLookSet.mLooks.push_back(look);
    }
    d->mCreateFunction = &LControl::CreateInstance<LTextBox>;
    RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(d, top);
    auto* looks = dynamic_cast<LTextBox*>(made.Get());
    ASSERT_NE(looks, nullptr);

    looks->SetHintText(String("name")); // 40 px wide from x 5
    EXPECT_EQ(looks->GetActiveLookIndex(), 2) << "empty and unfocused: the hint";
    EXPECT_EQ(looks->GetLookWeight(9), 1.0f);
    int left = 0, top_ = 0, right = 0, bottom = 0;
    // Four characters of 10 px from x 5 end at 45, so the hint look does not cover the rest of the
    // text area.
    ASSERT_TRUE(looks->GetLook(9)->GetRegion().GetBounds(left, top_, right, bottom));
    EXPECT_EQ((std::vector<int>{left, right}), (std::vector<int>{5, 45})) << "only over the hint's width";

    looks->SetFocus(true);
    EXPECT_EQ(looks->GetActiveLookIndex(), 3) << "focused: no hint";
    EXPECT_EQ(looks->GetLookWeight(9), 0.0f);
    // This box stands at y 40 to 60, below the fixture's box, so y 50 is over it.
    window->ProcessMouseMove({50, 50}, 0, 0);
    EXPECT_EQ(looks->GetActiveLookIndex(), 4) << "focused and hot";

    looks->SetText(String("abcdef"));
    // The selection runs from 15 to 34, the same inclusive rectangle GetRangeRect gives for
    // characters 1 and 2.
    looks->GetModel().SelectRange(1, 2); // "bc"
    EXPECT_EQ(looks->GetActiveLookIndex(), 4);
    EXPECT_EQ(looks->GetLookWeight(11), 1.0f) << "the hot selection look over the selection";
    ASSERT_TRUE(looks->GetLook(11)->GetRegion().GetBounds(left, top_, right, bottom));
    EXPECT_EQ((std::vector<int>{left, right}), (std::vector<int>{15, 34}));

    window->ProcessMouseMove({300, 90}, 0, 0);
    EXPECT_EQ(looks->GetLookWeight(10), 1.0f) << "not hot: look 10";
    RCPtr<LControl> other = qm25ta::MakeControl(top, "other", {1, 0, true, 200, 40, 20, 20});
    // Taking the focus elsewhere changes two things: the main look returns to 0, as there is text
    // and so no hint, and the selection look disappears.
    other->SetFocus(true);
    ASSERT_FALSE(looks->HasFocus());
    EXPECT_EQ(looks->GetActiveLookIndex(), 0) << "unfocused with text";
    EXPECT_EQ(looks->GetLookWeight(10), 0.0f);
    looks->SetEnabled(false);
    EXPECT_EQ(looks->GetActiveLookIndex(), 6);
}

// Records the lines drawn: from, to and colour.
class LineRecorder : public qm25ta::RecordingRenderer
{
public:
    void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorF& color, float) override
    {
        lines.push_back({from.x, from.y, to.x, to.y});
        colors.push_back(color.ToARGB());
    }
    std::vector<std::vector<float>> lines;
    std::vector<uint32_t> colors;
};

TEST_F(TextBoxFixture, TheCaretIsALineThatContrastsWithTheLookUnderIt)
{
    // Five looks of one fill, so that the focused look exists.
    auto make = [&](const char* name, uint32_t fill) {
        auto d = LControlDescriptor::Create(String("Control"), String(name), nullptr);
        d->mLayoutRCPtr->mXSize.mAbs = 100;
        d->mLayoutRCPtr->mYSize.mAbs = 20;
        d->mLayoutRCPtr->mYPlacement.mPosition.mAbs = 40;
        for (int i = 0; i < 5; ++i) {
            RCPtr<LLookDescriptor> look(new LLookDescriptor(fill));
            look->mHasTextProperties = true;
            look->mTextLeftAbs = 5;
            look->mTextRightRel = 1;
            look->mTextRightAbs = -5;
            look->mTextTopAbs = 2;
            look->mTextBottomRel = 1;
            d->mLookSet.mLooks.push_back(look);
        }
        d->mCreateFunction = &LControl::CreateInstance<LTextBox>;
        RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(d, top);
        return RCPtr<LTextBox>(dynamic_cast<LTextBox*>(made.Get()));
    };
    // The sum of red, green and blue decides: 128 + 129 + 129 = 386 gives a white caret and 3 *
    // 129 = 387 a black one. The two fills differ by one step in red.
    for (const auto& c : {std::pair<uint32_t, uint32_t>{0xFF808181u, 0xFFFFFFFFu},  // 386: white
                          std::pair<uint32_t, uint32_t>{0xFF818181u, 0xFF000000u}}) { // 387: black
        RCPtr<LTextBox> b = make("lit", c.first);
        ASSERT_NE(b, nullptr);
        b->SetText(String("ab"));
        LineRecorder renderer;
        b->DrawBackground(renderer);
        EXPECT_TRUE(renderer.lines.empty()) << "not focused: no caret";
        b->SetFocus(true);
        ASSERT_TRUE(b->HasFocus());
        b->DrawBackground(renderer);
        ASSERT_EQ(renderer.lines.size(), 1u);
        // The text starts at x 5 and the caret stands one pixel to its left, at 4. It runs from
        // the top inset of 2 down over the line height of 10 to 12.
        EXPECT_EQ(renderer.lines[0], (std::vector<float>{4, 2, 4, 12})) << "before the first character, a line high";
        EXPECT_EQ(renderer.colors[0], c.second) << std::hex << c.first;
        // The box remains a child of the panel after this reference ends, so it is hidden to keep
        // it out of the next round, whose box takes the same place.
        b->SetVisible(false);
    }
}

TEST_F(TextBoxFixture, LinesTooltipCursorAndScrollLimits)
{
    box->SetText(String("alpha beta"));
    EXPECT_EQ(box->GetLineCount(), 1);
    String line;
    // The last argument limits the number of characters: 3 gives alp, while 0 means no limit.
    EXPECT_EQ(box->GetLineText(0, line, 3), 0);
    EXPECT_EQ(std::string(line.GetCString()), "alp");
    EXPECT_EQ(box->GetLineText(0, line, 0), 0);
    EXPECT_EQ(std::string(line.GetCString()), "alpha beta");
    EXPECT_EQ(box->GetLineText(1, line, 0), QF_E_INVALIDARG);
    ASSERT_NE(box->GetLineCString(-1), nullptr);
    // -1 is accepted and gives the text of the only line; -2 and the index after the last line
    // give null.
    EXPECT_STREQ(box->GetLineCString(-1), "alpha beta");
    EXPECT_EQ(box->GetLineCString(-2), nullptr);
    EXPECT_EQ(box->GetLineCString(1), nullptr);

    // 10 px a character in a 90 px text area.
    box->SetText(String("ab"));
    EXPECT_TRUE(box->GetToolTipText().IsEmpty()) << "fits: the (empty) tooltip string";
    box->SetText(String("alpha beta"));
    EXPECT_EQ(std::string(box->GetToolTipText().GetCString()), "alpha beta") << "cut: its own text";
    box->GetModel().SetKeepVerticalKeys(true);
    EXPECT_TRUE(box->GetToolTipText().IsEmpty()) << "a box keeping the vertical keys never shows its text";
    // 0 is the horizontal direction and 1 the vertical. Another number gives 0 and raises an
    // assertion.
    EXPECT_EQ(box->GetMaxScroll(0), box->GetMaxScrollX());
    EXPECT_EQ(box->GetMaxScroll(1), 0) << "one line fits the height";
    EXPECT_EQ(box->GetMaxScroll(7), 0);
    EXPECT_TRUE(assertions.Has("Controls/TextBox", 1462));

    // The window's own cursor is set first, to show that the box replaces it only while the
    // pointer is over it and that it comes back afterwards.
    window->SetNamedCursor(String("UI_CURSOR_HAND"));
    window->ProcessMouseMove({50, 10}, 0, 0);
    EXPECT_EQ(window->GetCursorName(), String("UI_CURSOR_IBEAM"));
    window->ProcessMouseMove({300, 90}, 0, 0);
    EXPECT_EQ(window->GetCursorName(), String("UI_CURSOR_HAND"));
}

} // namespace
