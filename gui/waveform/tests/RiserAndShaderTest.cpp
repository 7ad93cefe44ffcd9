#include "gui/waveform/RiserCurveItem.h"
#include "gui/waveform/WaveFormMaterials.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RiserCurve, CurveParameters)
{
    float A, maxi, aInv, maxiInv, inverted;
    RiserCurveItem::curveParameters(0.505f, A, maxi, aInv, maxiInv, inverted);
    EXPECT_NEAR(A, 10.2f, 1e-3f);
    EXPECT_NEAR(maxi, 2.4159112f, 1e-5f);
    EXPECT_NEAR(inverted, -0.005f, 1e-6f);
    RiserCurveItem::curveParameters(0.5f, A, maxi, aInv, maxiInv, inverted);
    EXPECT_FLOAT_EQ(A, 0.2f);
    EXPECT_NEAR(maxi, std::log(1.2f), 1e-6f);
}

TEST(RiserCurve, WritesAndThePhaseSweep)
{
    RiserCurveItem item;
    QSignalSpy seconds(&item, &RiserCurveItem::amountOfSecondsVisibleChanged);
    QSignalSpy curve(&item, &RiserCurveItem::curveChanged);
    item.setAmountOfSecondsVisible(12.0f);
    item.setAmountOfSecondsVisible(12.0f);
    item.setCurve(0.6f);
    item.setCurve(0.6f);
    EXPECT_EQ(seconds.count(), 2);
    EXPECT_EQ(curve.count(), 1);

    // 100 steps up to exactly 1, then back down to exactly 0.
    float highest = 0.0f;
    for (int i = 0; i < 101; ++i) {
        item.changeAnimation();
        highest = std::max(highest, item.animationPhase());
    }
    EXPECT_EQ(highest, 1.0f);
    EXPECT_LT(item.animationStep(), 0.0f);
    for (int i = 0; i < 120; ++i) {
        item.changeAnimation();
        EXPECT_GE(item.animationPhase(), 0.0f);
        EXPECT_LE(item.animationPhase(), 1.0f);
    }
    EXPECT_GT(item.animationStep(), 0.0f);
    item.setShow(2);
    EXPECT_TRUE(item.isAnimating());
    item.setShow(0);
    EXPECT_FALSE(item.isAnimating());
}

TEST(ShaderSources, KeptTextsAndAMissingResourceIsFatal)
{
    const char* first = waveform::shaderSource(":/Shader/WaveForm/WaveFormTile.ps", true);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(std::string(first).find("tileTexture"), std::string::npos);
    // No OpenGL ES context: the text is used as it is.
    EXPECT_EQ(std::string(first).find("#extension"), std::string::npos);
    EXPECT_EQ(waveform::shaderSource(":/Shader/WaveForm/WaveFormTile.ps", true), first);
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(waveform::shaderSource(":/Shader/WaveForm/Missing.ps", true), "Resource missing!");
}

} // namespace
