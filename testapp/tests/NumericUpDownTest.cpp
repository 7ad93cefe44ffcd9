// The numeric up-down from a skin of its own: text box and two buttons, the
// validation table, the buttons and the Up/Down keys.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/RecordingRenderer.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/Controls/NumericUpDown.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace QF;

struct NumericUpDownFixture : testing::Test
{
    NumericUpDownFixture()
    {
        RCPtr<LMeasurementRenderer> measurer(new qm25ta::RecordingRenderer);
        SetAppMeasurementRendererProvider([measurer] { return measurer; });
        SetAppTickCountProvider([this] { return now; });
        window = LRootWindow::Create();
        top = qm25ta::MakeControl<LPanel>(nullptr, "top", {0, 0, true, 0, 0, 400, 100});
        window->SetRootControl(top);
        auto d = qm25ta::LooksDescriptor("Control", "upDown", {0, 0, true, 0, 0, 120, 20}, 1);
        d->mCreateFunction = &LControl::CreateInstance<LNumericUpDown>;
        auto text = qm25ta::LooksDescriptor("Control", "textBox", {0, 0, true, 0, 0, 100, 20}, 1, {}, d);
        text->mCreateFunction = &LControl::CreateInstance<LTextBox>;
        LLookDescriptor& look = *text->mLookSet.mLooks[0];
        look.mHasTextProperties = true;
        look.mTextRightRel = 1;
        look.mTextBottomRel = 1;
        for (const char* name : {"buttonUp", "buttonDown"})
            qm25ta::LooksDescriptor("Control", name, {1, 0, true, 100, 0, 20, 10}, 14, {}, d)
                ->mCreateFunction = &LControl::CreateInstance<LButton>;
        RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, top);
        upDown = RCPtr<LNumericUpDown>(dynamic_cast<LNumericUpDown*>(c.Get()));
    }
    ~NumericUpDownFixture() override
    {
        window->SetRootControl(nullptr);
        SetAppTickCountProvider(nullptr);
        SetAppMeasurementRendererProvider(nullptr);
    }
    std::string Text() const { return upDown->GetTextBox()->GetLabel().GetCString(); }
    // Types the text into the emptied box and validates it with Return.
    void Enter(const char* text)
    {
        TextEditModel& model = upDown->GetTextBox()->GetModel();
        model.SetText(String(""), true);
        for (const char* p = text; *p; ++p)
            model.ProcessKey(KeyCode::FromCharacter(static_cast<unsigned char>(*p), 0));
        model.ProcessKey(KeyCode::FromVirtualKey(13, 0));
    }
    void Key(int virtualKey)
    {
        window->DispatchKeyParam(LKeyParam::Create(KeyCode::FromVirtualKey(virtualKey, 0), true));
        now += 200; // the simulated click completes
        window->DispatchKeyParams(true);
    }

    qm25ta::AssertionRecorder assertions;
    uint32_t now = 1000;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    RCPtr<LNumericUpDown> upDown;
};

TEST_F(NumericUpDownFixture, TypedTextIsFilteredRevertedAndClamped)
{
    ASSERT_TRUE(upDown);
    ASSERT_TRUE(upDown->GetTextBox());
    EXPECT_FALSE(assertions.Has("Controls/NumericUpDown", 30));
    upDown->SetValueRange(0, -5, 10);
    upDown->SetMappedValue(5);
    ASSERT_EQ(Text(), "5");

    struct Case
    {
        int decimals;
        const char* typed;
        double value; // afterwards
        const char* text;
    } cases[] = {
        {0, "3-", 5, "5"},      // a minus not in front reverts
        {0, "-", 5, "5"},       // a lone minus reverts
        {0, "", 5, "5"},        // so does nothing
        {0, "-3", -3, "-3"},    // the range goes below 0: the minus is typed
        {0, "12", 10, "10"},    // clamped to the maximum
        {0, "-9", -5, "-5"},    // and to the minimum
        {0, "1.5", 10, "10"},   // no decimals: the point cannot be typed ("15", clamped)
        {1, "1.5", 1.5, "1.5"}, // with one it can
        {1, "1.2.", 1.5, "1.5"}, {1, ".", 1.5, "1.5"},
        {0, "2", 2, "2"},        {0, "02", 2, "02"}, // equal, not 0 nor a bound: the text stays as typed
        {0, "0", 0, "0"},        {0, "00", 0, "0"},  // equal but 0: reformatted
    };
    for (const Case& c : cases) {
        upDown->SetDecimals(c.decimals);
        Enter(c.typed);
        EXPECT_NEAR(upDown->GetMappedValue(), c.value, 1e-9) << c.typed;
        EXPECT_EQ(Text(), c.text) << c.typed;
    }

    // With a minimum of 0 the minus sign cannot be typed at all.
    upDown->SetValueRange(0, 0, 10);
    upDown->SetDecimals(0);
    Enter("-3");
    EXPECT_DOUBLE_EQ(upDown->GetMappedValue(), 3);

    upDown->SetDecimals(-1);
    EXPECT_TRUE(assertions.Has("Controls/NumericUpDown", 62));
    EXPECT_EQ(upDown->GetDecimals(), 0);
}

TEST_F(NumericUpDownFixture, ButtonsAndArrowKeysStepWithinTheRange)
{
    ASSERT_TRUE(upDown);
    upDown->SetValueRange(0, 0, 10);
    upDown->SetMappedValue(9);
    upDown->GetTextBox()->SetFocus(true);
    ASSERT_TRUE(upDown->GetTextBox()->HasFocus()) << "the box takes the focus, the buttons never";
    const int up = 38, down = 40;
    Key(up);
    EXPECT_EQ(Text(), "10");
    Key(up);
    EXPECT_EQ(Text(), "10") << "the maximum holds";
    Key(down);
    Key(down);
    EXPECT_EQ(Text(), "8");
    EXPECT_TRUE(upDown->GetTextBox()->HasFocus());

    // A held button repeats through its own notification.
    auto button = upDown->FindChildByName(String("buttonUp"));
    RCPtr<LNotification> repeat = LNotification::Create("NID_BUTTON_AUTOREPEAT", nullptr);
    upDown->ReceiveNotification(RCPtr<LNotificationDistributor>(button.Get()),
                                ConstRCPtr<LNotification>(repeat.Get()));
    EXPECT_DOUBLE_EQ(upDown->GetMappedValue(), 9);
}

TEST_F(NumericUpDownFixture, ASkinWithoutItsPartsAsserts)
{
    auto bare = qm25ta::MakeControl<LNumericUpDown>(top, "bare");
    EXPECT_TRUE(assertions.Has("Controls/NumericUpDown", 30));
    bare->SetValueRange(0, 0, 10);
    EXPECT_TRUE(bare->SetText(String("7x")));
    EXPECT_DOUBLE_EQ(dynamic_cast<LNumericUpDown*>(bare.Get())->GetMappedValue(), 7);
}

} // namespace
