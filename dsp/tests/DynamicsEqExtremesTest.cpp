// Every parameter of the dynamics units, equalisers and the vintage filter at its extremes:
// loud noise through each setting must come out finite and bounded, without an allocation.

#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace effects;

TEST(DynamicsAndEqualisers, ParameterExtremesStayFiniteAndBounded)
{
    const char* units[] = {"Compressor", "Dyn3Compressor", "Gate",         "DeEsser",
                           "Maximizer",  "SafetyLimiter",  "ParametricEQ", "ThreeBandEQ",
                           "GraphicEQ",  "KillEQ",         "VintageFilter"};
    // All low, all high, and both alternations: modes, switches and ranges at their ends.
    const int patterns = 5;
    for (const char* type : units) {
        for (int p = 0; p < patterns; ++p) {
            for (int rate : {32000, 192000}) {
                Stream stream(static_cast<float>(rate), 128);
                Unit unit = make(type);
                ASSERT_TRUE(unit) << type;
                unsigned seed = 99u + p;
                for (int i = 0; i < unit->parameterCount(true); ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    const float x = p == 0   ? 0.0f
                                    : p == 1 ? 1.0f
                                    : p == 2 ? float(i % 2)
                                    : p == 3 ? float(1 - i % 2)
                                             : float(seed >> 31);
                    unit->setParameterValue(i, x);
                }
                unit->setStreamInfo(&stream.info);
                Render r(rate / 4);
                for (size_t i = 0; i < r.left.size(); ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    r.left[i] = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * 2.0f;
                    r.right[i] = i % 3 == 0 ? -r.left[i] : 0.0f;
                }
                {
                    alloccount::Scope scope;
                    r.run(*unit, 128);
                    // Settings moved mid-stream too: the glides and ramps must hold as well.
                    for (int i = 0; i < unit->parameterCount(true); ++i)
                        unit->setParameterValue(i, 1.0f - unit->getParameterValue(i));
                    r.run(*unit, 128);
                    EXPECT_EQ(scope.allocations(), 0) << type;
                }
                bool finite = true;
                float biggest = 0.0f;
                for (size_t i = 0; i < r.left.size(); ++i) {
                    finite = finite && std::isfinite(r.left[i]) && std::isfinite(r.right[i]);
                    biggest = std::max(biggest, std::max(std::fabs(r.left[i]), std::fabs(r.right[i])));
                }
                EXPECT_TRUE(finite) << type << " pattern " << p << " at " << rate;
                EXPECT_LT(biggest, 1e6f) << type << " pattern " << p << " at " << rate;
            }
        }
    }
}
