/*
 * Checks how text is broken into lines and placed, and how fonts are cached, using a renderer with
 * fixed character sizes so that the expected numbers can be worked out by hand. The fixture
 * installs that renderer as the application's measuring provider and removes it afterwards, since
 * the provider is global. Each test builds LFontText objects over a shared font, sets width,
 * wrapping and alignment, and compares the lines or rectangles.
 */
#include "QFFramework/Application/FrameworkAppServices.h"
#include "tests/support/AssertionRecorder.h"
#include "tests/support/RecordingRenderer.h"
#include "QFFramework/Utilities/Graphics/Font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;

// Text measured at 10 pixels per character, lines 10 high.
struct FixedAdvance : testing::Test
{
    FixedAdvance()
    {
        RCPtr<LMeasurementRenderer> measurer(new qm25ta::RecordingRenderer);
        // The lambda holds its own reference, which keeps the renderer alive until the provider is
        // replaced.
        SetAppMeasurementRendererProvider([measurer] { return measurer; });
    }
    ~FixedAdvance() override { SetAppMeasurementRendererProvider(nullptr); }

    std::vector<std::string> Lines(LFontText& text)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < text.Layout(); ++i)
            out.push_back(text.GetLine(i).GetCString());
        return out;
    }
    // Initialised before the constructor body installs the provider, so fetching the font cannot
    // depend on a renderer.
    RCPtr<LFont> font = LFont::GetCached(String("Fixed"), 0, 10.0f);
};

TEST_F(FixedAdvance, WrappingTable)
{
    // The first text has 16 characters and is 160 pixels wide, so 161 is the smallest width that
    // holds it on one line. A hyphen allows a break after it: "a well-" fills 70 pixels. A word
    // that is too long stays whole, and without wrapping just the line ends split the text.
    struct Case
    {
        const char* text;
        int width;
        bool wrap;
        std::vector<std::string> lines;
    } cases[] = {
        {"alpha beta gamma", 100, true, {"alpha beta", "gamma"}},
        {"alpha beta gamma", 160, true, {"alpha beta", "gamma"}}, // exactly as wide: still broken
        {"alpha beta gamma", 161, true, {"alpha beta gamma"}},
        {"unbreakableword", 50, true, {"unbreakableword"}},
        {"a well-known fact", 70, true, {"a well-", "known", "fact"}},
        {"a\n\nb", 100, false, {"a", "", "b"}},
        {"", 100, true, {""}},
    };
    for (const Case& c : cases) {
        RCPtr<LFontText> text(new LFontText(String(c.text), font));
        text->mWrap = c.wrap;
        text->mWidth = c.width;
        EXPECT_EQ(Lines(*text), c.lines) << c.text << " in " << c.width;
    }
}

TEST_F(FixedAdvance, LinePlacementAndSizes)
{
    RCPtr<LFontText> text(new LFontText(String("abcd\nxy"), font));
    text->mWidth = 100;
    text->mHeight = 50;
    text->mHAlign = 0.5f;
    text->mVAlign = 1.0f;
    ASSERT_EQ(text->Layout(), 2);
    // Centred: (100 - 40) / 2 = 30 for the first line and (100 - 20) / 2 = 40 for the second.
    // Aligned to the bottom, two lines of 10 start at 50 - 20 = 30. The size reaches from the
    // origin to the far edges: 30 + 40 = 70 wide and 50 high.
    EXPECT_EQ(text->GetLineRect(0), RectT<float>(30, 30, 40, 10));
    EXPECT_EQ(text->GetLineRect(1), RectT<float>(40, 40, 20, 10));
    EXPECT_EQ(text->GetSize(), (SizeT{70, 50}));
    EXPECT_EQ(text->GetNaturalWidth(), 40);
    RCPtr<LFontText> words(new LFontText(String("ab cd ef"), font));
    words->mWrap = true;
    words->mWidth = 100;
    EXPECT_EQ(words->GetHeightForWidth(20), 30) << "three lines of 10";
    EXPECT_EQ(words->Layout(), 1) << "its own lines follow its own width";

    qm25ta::AssertionRecorder assertions;
    // An index past the last line gives an empty result and an assertion from each getter.
    EXPECT_TRUE(text->GetLine(5).IsEmpty());
    EXPECT_EQ(text->GetLineRect(5), RectT<float>());
    EXPECT_TRUE(assertions.Has("FontText.cpp", 149));
    EXPECT_TRUE(assertions.Has("FontText.cpp", 158));
}

TEST_F(FixedAdvance, FontsAreSharedAndMeasuredOnce)
{
    RCPtr<LFont> arial = LFont::GetCached(String("Arial"), 0, 12.0f);
    // The cache ignores letter case in the name but tells sizes apart, even 12 from 12.5.
    EXPECT_EQ(LFont::GetCached(String("ARIAL"), 0, 12.0f).Get(), arial.Get());
    EXPECT_NE(LFont::GetCached(String("Arial"), 0, 12.5f).Get(), arial.Get());
    EXPECT_EQ(LFont::FindByHandle(arial->GetHandle()).Get(), arial.Get());
    EXPECT_TRUE(LFont::FindByHandle(-5).IsNull());
    EXPECT_EQ(arial->GetHeight(), 10);
    EXPECT_EQ(arial->GetAscent(), 8);

    SetAppMeasurementRendererProvider(nullptr);
    qm25ta::AssertionRecorder assertions;
    // A name not used before in these tests, so no earlier measurement can answer for it.
    RCPtr<LFont> unmeasured = LFont::GetCached(String("Nowhere"), 0, 9.0f);
    EXPECT_EQ(unmeasured->GetHeight(), -1) << "no root window: nothing to measure with";
    EXPECT_TRUE(assertions.Has("Font.cpp", 159));
}

} // namespace
