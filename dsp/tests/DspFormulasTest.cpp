// The small formulas that several units share, against values worked out by hand.

#include "dsp/units/blocks/DspFormulas.h"
#include "dsp/units/blocks/ExpBlend.h"
#include "dsp/units/voices/SampleReader.h"

#include <gtest/gtest.h>

#include <functional>

TEST(DspFormulas, MatchTheirValues)
{
    struct Case
    {
        const char* what;
        std::function<float()> f;
        float expected, tolerance;
    } cases[] = {
        {"warp at 0", [] { return dspWarpPolynomial(0.0f); }, 0.0f, 1e-7f},
        {"warp at 0.1", [] { return dspWarpPolynomial(0.1f); }, 0.46901855f, 1e-6f},
        {"warp at 0.5", [] { return dspWarpPolynomial(0.5f); }, 0.92909275f, 1e-6f},
        {"warp at 1 is 2 pi", [] { return dspWarpPolynomial(1.0f); }, 6.2831855f, 1e-6f},
        {"cutoff at the bottom", [] { return analogueCutoffCoefficient(0.0f); }, 0.896447f, 3e-5f},
        {"cutoff in the middle", [] { return analogueCutoffCoefficient(0.5f); }, 0.0071450f, 1e-6f},
        {"cutoff at the top", [] { return analogueCutoffCoefficient(1.0f); }, 2.26755e-5f, 5e-8f},
        {"blend start", [] { return x7ExpBlend(2.0f, 4.0f, 0.0f); }, 2.0f, 1e-6f},
        {"blend end", [] { return x7ExpBlend(2.0f, 4.0f, 1.0f); }, 4.0f, 1e-6f},
        {"blend middle bends up", [] { return x7ExpBlend(2.0f, 4.0f, 0.5f); }, 3.045548f, 1e-5f},
    };
    // The row's name is streamed into the failure text because the formula itself is hidden inside
    // the callable.
    for (const Case& c : cases)
        EXPECT_NEAR(c.f(), c.expected, c.tolerance) << c.what;
}

TEST(DspFormulas, InterpolationConstantsFollowTheShapeAndTheDataType)
{
    // Float data at half scale; 16-bit data scaled down by 2^16.
    struct Case
    {
        bool isFloat;
        float shape, c0, c1, c2, c3, scale;
    } cases[] = {
        {true, 0.0f, 0.25f, 0.75f, 0.0f, -1.0f, 0.5f},
        {true, 1.0f, 0.35355f, 0.5f, -0.4142f, 0.0f, 0.5f},
        {false, 1.0f, 0.7071f / 65536.0f, 1.0f / 65536.0f, -0.8284f / 65536.0f, 0.0f, 1.0f / 65536.0f},
    };
    const float data[4] = {};
    const int16_t words[4] = {};
    for (const Case& c : cases) {
        // The non-null pointer tells the reader its data type, so both pointers must be set before
        // setCrossfadeShape derives the constants. With shape 1, float data gives 0.7071 * 0.5 =
        // 0.35355 for evenConst, and 16-bit data gives 0.7071 / 65536.
        SampleReader r;
        r.floatData = c.isFloat ? data : nullptr;
        r.int16Data = c.isFloat ? nullptr : words;
        r.setCrossfadeShape(c.shape);
        EXPECT_NEAR(r.evenConst, c.c0, 1e-6f);
        EXPECT_NEAR(r.oddLinear, c.c1, 1e-6f);
        EXPECT_NEAR(r.evenSquare, c.c2, 1e-6f);
        EXPECT_NEAR(r.oddCube, c.c3, 1e-6f);
        // Exact comparison is possible here because 0.5 and 1 / 65536 are powers of two, which a
        // float holds without rounding.
        EXPECT_EQ(r.outputScale, c.scale);
    }
}
