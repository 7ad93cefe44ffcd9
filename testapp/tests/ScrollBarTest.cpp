// The scroll bar built from its named parts: orientation, thumb geometry,
// the sibling-key table, a value held back during a thumb drag and the
// channel's page repeat on an injected clock.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/ScrollBar.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;

// Name and rectangle of one part, with the position relative to its parent: the thumb's is
// measured from the channel, not from the bar.
struct Box
{
    const char* name;
    double x, y, w, h;
};

// Bar() describes the parts as a descriptor tree, and the control factory turns that tree into
// live controls under top. Tests then act through the window or through top, and time moves only
// when a test changes now.
struct ScrollBarFixture : testing::Test
{
    ScrollBarFixture()
    {
        // The provider captures this fixture, so the destructor must take it out again or a later
        // tick query would use a dead object.
        SetAppTickCountProvider([this] { return now; });
        window = LRootWindow::Create();
        top = qm25ta::MakeControl<LPanel>(nullptr, "top", {0, 0, true, 0, 0, 400, 400});
        window->SetRootControl(top);
    }
    ~ScrollBarFixture() override
    {
        window->SetRootControl(nullptr);
        SetAppTickCountProvider(nullptr);
    }
    // Passing the parent to Create is what ties a part into the tree, which is why Bar() can drop
    // the returned descriptor for the leaf parts.
    static RCPtr<LControlDescriptor> Part(const Box& b, ControlCreator create, int looks,
                                          const RCPtr<LControlDescriptor>& parent)
    {
        auto d = LControlDescriptor::Create(String("Control"), String(b.name), parent);
        LLayoutDescriptor& l = *d->mLayoutRCPtr;
        l.mXPlacement.mPosition.mAbs = b.x;
        l.mYPlacement.mPosition.mAbs = b.y;
        l.mXSize.mAbs = b.w;
        l.mYSize.mAbs = b.h;
        // Each look gets its own value, 0xFF000001, 0xFF000002 and so on, so no two looks of a
        // part are the same.
        for (int i = 0; i < looks; ++i)
            d->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF000000u | static_cast<uint32_t>(i + 1)));
        d->mCreateFunction = create;
        return d;
    }
    // A vertical bar by default: dec on top, a 200-pixel channel with a
    // 20-pixel-wide thumb, inc below. Empty names leave a part out.
    RCPtr<LScrollbar> Bar(Box dec = {"dec", 0, 0, 20, 20}, Box inc = {"inc", 0, 220, 20, 20},
                          Box channel = {"channel", 0, 20, 20, 200}, Box thumb = {"thumb", 0, 0, 20, 20})
    {
        // 240 square leaves room for 20 + 200 + 20 pixels of parts along either axis, so the same
        // bar serves both orientations.
        auto bar = Part({"bar", 0, 0, 240, 240}, &LControl::CreateInstance<LScrollbar>, 1, nullptr);
        if (*dec.name)
            Part(dec, &LControl::CreateInstance<LButton>, 14, bar);
        if (*inc.name)
            Part(inc, &LControl::CreateInstance<LButton>, 14, bar);
        // The thumb is a child of the channel, so leaving out the channel leaves out the thumb
        // too, even when the thumb has a name.
        if (*channel.name) {
            auto c = Part(channel, &LControl::CreateInstance<LPanel>, 2, bar);
            if (*thumb.name)
                Part(thumb, &LControl::CreateInstance<LButton>, 14, c);
        }
        // If the factory yields something other than a scroll bar, the cast gives a null pointer,
        // which callers can assert on.
        RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(bar, top);
        return RCPtr<LScrollbar>(dynamic_cast<LScrollbar*>(c.Get()));
    }
    // Relative to the channel. With the default parts the channel starts at window y 20, so a
    // result of 90 means 110 in the window.
    double ThumbY(const LScrollbar& bar) { return bar.GetThumb()->GetRect().y; }
    // Sets the clock first and then runs one dispatch, in which a held channel press can see that
    // its time has come. Changing now alone moves nothing.
    void Idle(uint32_t at)
    {
        now = at;
        window->DispatchKeyParams(true);
    }
    // The key as the bar's parent hands it to its children; 0 when one used it.
    QFRESULT Key(int virtualKey, uint32_t modifiers = 0)
    {
        return top->OnSiblingKey(LKeyParam::Create(KeyCode::FromVirtualKey(virtualKey, modifiers), true));
    }

    uint32_t now = 1000;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
};

TEST_F(ScrollBarFixture, OrientationComesFromTheStepButtons)
{
    EXPECT_EQ(Bar()->GetOrientation(), 1) << "inc below dec";
    // Both buttons share y 0 and differ only in x, which makes the bar horizontal.
    EXPECT_EQ(
        Bar({"dec", 0, 0, 20, 20}, {"inc", 220, 0, 20, 20}, {"channel", 20, 0, 200, 20})->GetOrientation(), 0)
        << "inc right of dec";
    qm25ta::AssertionRecorder assertions;
    // The thumb keeps its default name here but is dropped together with the channel.
    auto bare = Bar({"", 0, 0, 0, 0}, {"", 0, 0, 0, 0}, {"", 0, 0, 0, 0});
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetOrientation(), 1) << "no buttons: vertical";
    EXPECT_EQ(bare->SetValue(0.5), 0.5) << "a bar without parts still keeps its value";
}

TEST_F(ScrollBarFixture, ThumbSizeAndPositionFollowTheValue)
{
    auto bar = Bar();
    ASSERT_NE(bar, nullptr);
    // 0.05 of the 200-pixel channel is 10 pixels, which is raised to the thumb's thickness of 20.
    bar->SetThumbSize(0.05);
    EXPECT_EQ(bar->GetThumbLength(), 20) << "never shorter than the thumb is thick";
    bar->SetThumbSize(0.25);
    EXPECT_EQ(bar->GetThumbLength(), 50);
    EXPECT_EQ(bar->GetThumb()->GetRect().height, 50);
    bar->SetThumbSize(0.1);
    // A 20-pixel thumb leaves 200 - 20 = 180 pixels of travel, so 0.5 puts it at 90 and the
    // clamped 1.0 at 180.
    bar->SetValue(0.5);
    EXPECT_EQ(ThumbY(*bar), 90);
    bar->SetValue(7);
    EXPECT_EQ(bar->GetValue(), 1.0);
    EXPECT_EQ(ThumbY(*bar), 180);

    // A range change keeps the value in range units.
    bar->SetValueRange(0, 0, 100);
    bar->SetValue(0.5);
    // 0.5 of a range up to 100 is 50 units. Those 50 units are 0.25 of 200, and with a range of
    // only 20 they lie beyond the end, giving 1.0.
    bar->SetValueRange(0, 0, 200);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25);
    bar->SetValueRange(0, 0, 20);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 1.0) << "clamped to the new range";
}

TEST_F(ScrollBarFixture, SiblingKeysFollowTheTableAndTheOrientation)
{
    // One row is one key press on a new bar. The expected values rest on the default steps of 0.02
    // for a line and 0.2 for a page; a result of 0 means the key was used, and 1 that it was left
    // to others.
    struct Case
    {
        int orientation, key;
        uint32_t modifiers;
        double start, expected;
        QFRESULT result;
    } cases[] = {
        {1, 0x28, 0, 0.5, 0.52, 0},            // Down: one line
        {1, 0x26, 0, 0.5, 0.48, 0},            // Up
        {1, 0x22, 0, 0.5, 0.7, 0},             // PageDown
        {1, 0x21, 0, 0.1, 0.0, 0},             // PageUp stops at 0
        {1, 0x23, 0, 0.5, 1.0, 0},             // End
        {1, 0x24, 0, 0.5, 0.0, 0},             // Home
        {1, 0x27, 0, 0.5, 0.5, 1},             // Right: not for a vertical bar
        {1, 0x28, kModifierCtrl, 0.5, 0.5, 1}, // Ctrl+Down ignored
        {0, 0x27, 0, 0.5, 0.52, 0},            // Right on a horizontal bar
        {0, 0x22, 0, 0.5, 0.5, 1},             // PageDown only pages vertical bars
        {0, 0x23, 0, 0.5, 1.0, 0},             // End on any bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " key " << c.key);
        auto bar = c.orientation
                       ? Bar()
                       : Bar({"dec", 0, 0, 20, 20}, {"inc", 220, 0, 20, 20}, {"channel", 20, 0, 200, 20});
        bar->SetValue(c.start);
        EXPECT_EQ(Key(c.key, c.modifiers), c.result);
        EXPECT_NEAR(bar->GetValue(), c.expected, 1e-9);
        // Key() goes through top to its children, so a bar left behind from this row could take
        // the next row's key.
        top->Children().RemoveChild(RCPtr<LControl>(bar.Get()));
    }

    qm25ta::AssertionRecorder assertions;
    auto bar = Bar();
    // The refused mask does not leave the former keys in force: the mask reads 0 afterwards, and
    // End, which worked in the table above, is no longer taken.
    EXPECT_EQ(bar->SetKeyMask(0x100), static_cast<QFRESULT>(0x80000003));
    EXPECT_EQ(bar->GetKeyMask(), 0);
    bar->SetValue(0.5);
    EXPECT_EQ(Key(0x23), 1) << "a bar with no keys leaves End to others";
    EXPECT_EQ(bar->GetValue(), 0.5);
}

TEST_F(ScrollBarFixture, ThumbDragMovesTheValueAndHoldsOutsideValuesUntilRelease)
{
    auto bar = Bar();
    bar->SetValue(0.5); // thumb at 90, i.e. y 110..130 in the window
    // The press lands 5 pixels below the thumb's top edge at 110, and that grip offset is kept
    // during the drag.
    window->ProcessMouseButton(0, 1, 0, {10, 115}, 0);
    // 45 pixels further down moves the thumb from 90 to 135, and 135 / 180 of the travel is 0.75.
    window->ProcessMouseMove({10, 160}, 0, 0);
    ASSERT_TRUE(bar->IsDragging());
    EXPECT_EQ(ThumbY(*bar), 135);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.75) << "the value follows the thumb live";
    window->ProcessMouseMove({10, 400}, 0, 0);
    EXPECT_EQ(ThumbY(*bar), 180) << "stops at the channel's end";
    EXPECT_DOUBLE_EQ(bar->GetValue(), 1.0);

    bar->SetValue(0.3);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 1.0) << "held back during the drag";
    EXPECT_EQ(ThumbY(*bar), 180);
    // The release applies the value that was held back: 0.3 * 180 = 54.
    window->ProcessMouseButton(1, 1, 0, {10, 400}, 0);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.3) << "applied at the release";
    EXPECT_EQ(ThumbY(*bar), 54);
}

TEST_F(ScrollBarFixture, ChannelPressPagesAtOnceThenAfterTheDelayThenRepeatedly)
{
    auto bar = Bar();
    bar->SetPageStep(0.1);
    bar->SetValue(0); // thumb at the top: 20..40 in the window
    // Window y 210 is inside the channel (20 to 220) but well below the thumb, so the press pages
    // towards the end and does not start a drag.
    window->ProcessMouseMove({10, 210}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {10, 210}, 0);
    EXPECT_EQ(bar->GetPressedZone(), 2);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.1) << "one page at once";
    auto channel = bar->FindChildByName(String("channel"));
    // Look 1 is the second of the two looks that Bar() gives the channel.
    EXPECT_EQ(channel->GetLookWeight(1), 1.0f) << "pressed zone highlighted";

    // Clock times, with the press at 1000. Nothing happens after 390 ticks but a page follows at
    // 401; from then on 189 ticks are too few and 201 are enough, so the first wait is longer than
    // the later ones.
    struct Step
    {
        uint32_t at;
        double value;
    } steps[] = {{1390, 0.1}, {1401, 0.2}, {1590, 0.2}, {1602, 0.3}, {1803, 0.4}};
    for (const Step& s : steps) {
        Idle(s.at);
        EXPECT_NEAR(bar->GetValue(), s.value, 1e-9) << "at " << s.at;
    }
    window->ProcessMouseButton(1, 1, 0, {10, 210}, 0);
    EXPECT_EQ(bar->GetPressedZone(), 0);
    EXPECT_EQ(channel->GetLookWeight(1), 0.0f) << "channel look restored";
    // Far more than one repeat interval after the last page, so a repeat that was still running
    // would show up in the value.
    Idle(3000);
    EXPECT_NEAR(bar->GetValue(), 0.4, 1e-9) << "no repeat after the release";
    // The bar must also give up its idle requests once the press has ended, not merely ignore the
    // turns it gets.
    EXPECT_EQ(bar->GetIdleRequestCount(), 0);
}

} // namespace
