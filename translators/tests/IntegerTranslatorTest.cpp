/*
 * Tests the integer translator's arithmetic: stepping, conversion between positions 0..1 and the
 * integer range, range changes, and text and JSON input. Each test binds a translator to a
 * property holding a built value, calls it and reads the result back. Where the commands matter,
 * record() is called after binding, because it attaches its filter to the property bound last.
 */
#include "translators/tests/MappingTestSupport.h"

#include "translators/IntegerTranslator.h"

#include <QJsonObject>

#include <cmath>
#include <functional>

#include <limits>

namespace {

using namespace mappingtest;

class IntegerTest : public TranslatorTest
{
protected:
    // The value given also serves as the default. The result is null if the property made another
    // class.
    vey::refptr<IntegerTranslator> make(int value, int minimum, int maximum)
    {
        auto t = bind<IntegerTranslator>(StateValue::makeIntegerWithDefault(value, minimum, maximum));
        EXPECT_TRUE(t);
        return t;
    }
};

// The step is a fraction of the range passed in: 0.25 of 12 is 3, so 2 becomes 5. With 0.5 of 10,
// 5 would reach 10 and clamps to 9. The range may be given in either order: 8 goes down by 3 to 5
// with 0 and 12 swapped.
TEST_F(IntegerTest, Stepping)
{
    struct Case
    {
        const char* name;
        int start;
        std::function<void(IntegerTranslator&)> step;
        // The change type is 1 for up and 2 for down, even when the value saturates and stays the
        // same.
        int expected, kind;
    } const cases[] = {
        {"a zero step becomes one", 5, [](IntegerTranslator& t) { t.incValue(true, 0, 0, 0); }, 6, 1},
        {"clamped", 5, [](IntegerTranslator& t) { t.incValue(false, 0.5f, 10, 0); }, 9, 1},
        {"wraps up", 9, [](IntegerTranslator& t) { t.incValue(true, 0, 0, 0); }, 0, 1},
        {"saturates up", 9, [](IntegerTranslator& t) { t.incValue(false, 0, 0, 0); }, 9, 1},
        {"wraps down", 0, [](IntegerTranslator& t) { t.decValue(true, 0, 0, 0); }, 9, 2},
        {"saturates down", 0, [](IntegerTranslator& t) { t.decValue(false, 0, 0, 0); }, 0, 2},
        {"three-argument slot wraps", 9, [](IntegerTranslator& t) { t.incValue(0.0f, 0.0f, 0.0f); }, 0, 1},
        {"four-argument slot clamps", 9, [](IntegerTranslator& t) { t.incValue(0.0f, 0.0f, 0.0f, false); }, 9,
         1},
        {"step of a range", 2, [](IntegerTranslator& t) { t.incValue(false, 0.25f, 12, 0); }, 5, 1},
        {"down by a range", 8, [](IntegerTranslator& t) { t.decValue(false, 0.25f, 0, 12); }, 5, 2},
        {"controller interface", 9,
         [](IntegerTranslator& t) {
             // Calls through the interface type, as controller code does, and must wrap from 9 to
             // 0 like the translator's own slots.
             static_cast<ExternalControllerTranslator&>(t).incValue(0, 0, 0, true, false, 0);
         },
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = make(c.start, 0, 9);
        c.step(*t);
        EXPECT_EQ(t->getUnnormalized(), c.expected);
        EXPECT_EQ(t->lastChangeType(), c.kind);
    }
}

TEST_F(IntegerTest, PositionsRangesAndDefaults)
{
    auto t = make(0, 0, 9);
    t->setValue(0.5f);
    EXPECT_EQ(t->getUnnormalized(), 5); // lroundf(4.5)
    EXPECT_FLOAT_EQ(t->value(), 5.0f / 9.0f);
    {
        // The block limits the capture to this one call. The out-of-range position is reported,
        // yet still applied as the maximum.
        LogCapture log;
        t->setValue(1.5f);
        EXPECT_TRUE(log.contains("Invalid value send to:"));
        EXPECT_TRUE(log.contains("/Test/Property"));
    }
    EXPECT_EQ(t->getUnnormalized(), 9);
    t->setUnnormalized(42);
    EXPECT_EQ(t->getUnnormalized(), 9);

    t->setUnnormalized(5);
    CommandRecorder& commands = record();
    // The value 5 lies outside 20..30, so command 1016 carries 20 ahead of 1018. The later range
    // 0..100 already contains 20, so 1018 goes out alone.
    t->setRange(20, 30);
    EXPECT_EQ(commands.tags(), (std::vector<int32_t>{1016, 1018}));
    EXPECT_EQ(commands.field<int32_t>(0, 8), 20);
    EXPECT_EQ(t->getUnnormalized(), 20);
    EXPECT_EQ(t->minimum(), 20);
    EXPECT_EQ(t->maximum(), 30);
    commands.commands.clear();
    t->setRange(0, 100);
    EXPECT_EQ(commands.tags(), std::vector<int32_t>{1018});
    t->setMaximum(10);
    EXPECT_EQ(t->getUnnormalized(), 10);
    EXPECT_EQ(t->maximum(), 10);

    // With minimum equal to maximum the position would be 0/0; it must read as 0. This bind also
    // moves the fixture's property on, so value() and record() no longer refer to t.
    auto same = bind<IntegerTranslator>(StateValue::makeInteger(3, 3), "/Test/Same");
    EXPECT_FLOAT_EQ(same->value(), 0.0f);

    auto noDefault = bind<IntegerTranslator>(StateValue::makeIntegerNoDefault(0, 9), "/Test/NoDefault");
    EXPECT_FLOAT_EQ(noDefault->defaultValue(), -1.0f);
    noDefault->setValueToDefault(); // sent unchanged, not clamped
    EXPECT_EQ(noDefault->getUnnormalized(), -1);
    EXPECT_EQ(noDefault->lastChangeType(), 3);
    noDefault->setUnnormalized(4);
    noDefault->storeState();
    noDefault->setUnnormalized(7);
    noDefault->restoreState();
    EXPECT_EQ(noDefault->getUnnormalized(), 4);
}

TEST_F(IntegerTest, TextAndJson)
{
    auto t = make(0, -5, 9);
    t->setProperty("string", QStringLiteral("12"));
    EXPECT_EQ(t->string(), "9");
    t->setProperty("string", QStringLiteral("-3"));
    EXPECT_EQ(t->string(), "-3");
    CommandRecorder& commands = record();
    t->setProperty("string", QStringLiteral("abc"));
    EXPECT_TRUE(commands.commands.empty());

    // Fractions are dropped toward zero and the result is clamped to -5..9: 3.9 gives 3, and -7.5
    // gives -5. 1e12 does not fit an int, so it must be limited before it is converted.
    struct Case
    {
        double stored;
        int expected;
    } const cases[] = {{3.9, 3}, {-3.9, -3}, {-7.5, -5}, {1e12, 9}, {-1e12, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        t->fromJson(QJsonObject{{"value", c.stored}});
        EXPECT_EQ(t->getUnnormalized(), c.expected);
        QJsonObject json;
        t->toJson(json, value());
        EXPECT_EQ(json.value("value").toInt(), c.expected);
    }
}

// The width of this range, 2^32 - 1, does not fit an int, so differences and steps need a wider
// type. The value 0 sits at 2^31 / (2^32 - 1), about 0.5.
TEST_F(IntegerTest, ExtremeRangesComputeWithoutOverflow)
{
    const int lo = std::numeric_limits<int>::min();
    const int hi = std::numeric_limits<int>::max();
    auto t = make(0, lo, hi);
    EXPECT_NEAR(t->value(), 0.5f, 1e-6f);
    t->setValue(1.0f);
    EXPECT_EQ(t->getUnnormalized(), hi);
    t->setValue(0.0f);
    EXPECT_EQ(t->getUnnormalized(), lo);
    t->decValue(true, 0, 0, 0); // wraps to the top
    EXPECT_EQ(t->getUnnormalized(), hi);
    // float(hi) rounds up to 2^31, one more than an int can hold, so the step cannot be computed
    // as an int either.
    t->incValue(false, 1.0f, float(hi), float(lo)); // a step of the whole range clamps
    EXPECT_EQ(t->getUnnormalized(), hi);
    t->incValue(true, 0, 0, 0);
    EXPECT_EQ(t->getUnnormalized(), lo);
}

} // namespace
