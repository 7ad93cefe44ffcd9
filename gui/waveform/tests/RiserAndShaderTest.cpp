/*
 * Tests the riser curve's maths and animation, the loading of shader texts and the uniform uploads
 * of beat markers. None of it draws: the curve item is driven by direct calls, and the beat test
 * passes a recording sink to updateBeatUniforms() in place of a shader program. The sink notes
 * each write by location, so a test can check which uniforms were sent, in what order and with
 * what value.
 */
#include "gui/waveform/RiserCurveItem.h"
#include "gui/waveform/WaveFormMaterials.h"
#include "gui/waveform/tests/WaveformFixtures.h"

#include <QMatrix4x4>
#include <QSignalSpy>
#include <QVector4D>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// In both cases maxi is ln(1 + A): ln(11.2) = 2.4159 for the curve 0.505 and ln(1.2) for 0.5. The
// value inverted is 0.5 minus the curve, here -0.005.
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

// Pins a difference between the setters: writing the same seconds twice signals twice, writing the
// same curve twice signals once.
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
    // One call more than the 100 steps up, so the phase has reached 1 and the step has already
    // turned negative.
    for (int i = 0; i < 101; ++i) {
        item.changeAnimation();
        highest = std::max(highest, item.animationPhase());
    }
    EXPECT_EQ(highest, 1.0f);
    EXPECT_LT(item.animationStep(), 0.0f);
    // 120 calls are enough to come down to 0 and turn again, which the positive step afterwards
    // shows; the phase must not leave 0 to 1 at either end.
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
    // Compares pointers, not texts: a second request must return the very same stored string.
    EXPECT_EQ(waveform::shaderSource(":/Shader/WaveForm/WaveFormTile.ps", true), first);
    // This style runs the death test in a freshly started process, which is more dependable than a
    // plain fork when threads may be running.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(waveform::shaderSource(":/Shader/WaveForm/Missing.ps", true), "Resource missing!");
}

} // namespace

namespace {

// Records the uniform writes of a beat marker's draw, by location.
class RecordingSink : public waveform::UniformSink
{
public:
    // Only the location is of interest for a matrix, so 0 stands in as its value.
    void setMatrix(int location, const QMatrix4x4&) override { writes.push_back({location, 0.0f}); }
    void setFloat(int location, float value) override { writes.push_back({location, value}); }
    void setInt(int location, int value) override { writes.push_back({location, float(value)}); }
    void setVector(int location, const QVector4D& value) override
    {
        // Keeps x as the value in the list; the whole vector goes to colour, where a later vector
        // write replaces it.
        writes.push_back({location, value.x()});
        colour = value;
    }
    std::vector<int> locations() const
    {
        std::vector<int> out;
        for (const auto& write : writes)
            out.push_back(write.first);
        return out;
    }
    // Gives the first write to the location. NAN for a location never written makes a float
    // comparison fail, so a missing upload cannot pass as 0.
    float valueAt(int location) const
    {
        for (const auto& write : writes)
            if (write.first == location)
                return write.second;
        return NAN;
    }

    std::vector<std::pair<int, float>> writes;
    QVector4D colour;
};

} // namespace

// Each case names the material to draw, the one drawn before it and the dirty state, and lists the
// exact locations expected. A null previous material means that nothing has been uploaded yet.
TEST(BeatShader, UploadsOnlyWhatChangedSinceThePreviousMarker)
{
    const waveform::BeatUniforms u = waveformtest::numberedBeatUniforms();
    const QMatrix4x4 matrix;
    // Materials are not copyable: each is made as the downbeat, then changed.
    const auto downbeatMaterial = [](WaveFormBeatMaterial& m) {
        m.isDownBeat = true;
        m.markerWidth = 6.0f;
        m.markerColor = QColor(255, 0, 0, 128);
    };
    WaveFormBeatMaterial downbeat, same, smoother, beat, recoloured;
    for (WaveFormBeatMaterial* m : {&downbeat, &same, &smoother, &beat, &recoloured})
        downbeatMaterial(*m);
    smoother.markerSmoothPower = 8.0f;
    beat.isDownBeat = false;
    recoloured.markerColor = Qt::green;
    // The locations in upload order, not sorted; the vectors are compared element by element, so a
    // changed order fails too.
    const std::vector<int> fields{3, 4, 2, 5, 7, 6, 8};

    struct Case
    {
        const char* name;
        const WaveFormBeatMaterial* material;
        const WaveFormBeatMaterial* previous;
        bool matrixDirty, opacityDirty;
        std::vector<int> expected;
    };
    // 0 is the matrix and 1 the opacity. They follow the dirty state alone, while the seven fields
    // go together: one difference in beat kind or colour sends them all. A different smooth power
    // by itself sends none.
    std::vector<int> all{0, 1};
    all.insert(all.end(), fields.begin(), fields.end());
    const Case cases[] = {
        {"first marker", &downbeat, nullptr, true, true, all},
        {"same fields, clean state", &same, &downbeat, false, false, {}},
        {"same fields, dirty state", &same, &downbeat, true, true, {0, 1}},
        {"only the smooth power differs", &smoother, &downbeat, false, false, {}},
        {"another beat kind", &beat, &downbeat, false, false, fields},
        {"another colour", &recoloured, &downbeat, false, true,
         [&] {
             std::vector<int> v{1};
             v.insert(v.end(), fields.begin(), fields.end());
             return v;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        // A null matrix pointer means that the matrix is clean.
        waveform::updateBeatUniforms(sink, u, c.matrixDirty ? &matrix : nullptr, c.opacityDirty, *c.material,
                                     c.previous);
        EXPECT_EQ(sink.locations(), c.expected);
    }

    RecordingSink sink;
    waveform::updateBeatUniforms(sink, u, nullptr, true, downbeat, nullptr);
    EXPECT_FLOAT_EQ(sink.valueAt(u.opacity), 1.0f) << "markers never fade with their item";
    EXPECT_FLOAT_EQ(sink.valueAt(u.markerLineGapSize), 0.73f);
    EXPECT_FLOAT_EQ(sink.valueAt(u.isDownBeat), 1.0f);
    // Premultiplied, the red would be about 0.5 instead of the 1.0 expected below.
    EXPECT_FLOAT_EQ(sink.colour.w(), 128.0f / 255.0f) << "alpha as given, not premultiplied";
    EXPECT_FLOAT_EQ(sink.colour.x(), 1.0f);
    RecordingSink other;
    waveform::updateBeatUniforms(other, u, nullptr, false, beat, nullptr);
    // The gap size depends on the beat kind: 0.84 for an ordinary beat against 0.73 for the
    // downbeat above, though the test sets neither.
    EXPECT_FLOAT_EQ(other.valueAt(u.markerLineGapSize), 0.84f);
}
