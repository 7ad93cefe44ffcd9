/*
 * Checks how a normalized float behaves when it is set, stepped, caught by a hardware source,
 * rescaled, saved as JSON or given a new format. The fixture binds a fresh state to a property; a
 * setter sends a command that changes the state, and getters or raw byte offsets read the outcome.
 * The stored value is a position from 0 to 1, which the range maps to the display value. Rows of a
 * table may share one translator, so their order can matter. Recorders, signal counters and log
 * captures have to exist before the calls they watch.
 */
#include "translators/tests/MappingTestSupport.h"

#include "translators/NormalizedFloatCurves.h"
#include "translators/NormalizedFloatTranslator.h"

#include <QJsonObject>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace mappingtest;
namespace Layout = NormalizedFloatLayout;

class NormalizedFloatTest : public TranslatorTest
{
protected:
    // The defaults give a range of 0 to 1, where position and display value are equal, and a grid
    // of 0, which leaves values unsnapped. The value is a position in other ranges too: 0.5 in 0
    // to 10 shows as 5.
    vey::refptr<NormalizedFloatTranslator> make(float value, float minimum = 0, float maximum = 1,
                                                float grid = 0, int curve = 0, const char* format = "%.2f")
    {
        auto t = bind<NormalizedFloatTranslator>(
            StateValue::makeNormalizedFloat(format, curve, 0, value, 0, minimum, maximum, grid));
        EXPECT_TRUE(t);
        return t;
    }
    // Reads the byte from the bound state itself, so it checks what was really stored; non-zero
    // means caught.
    bool pickedUp() const { return field<uint8_t>(value(), ControllerHeader::PickedUp) != 0; }
};

// A hardware source meets a value it has to catch: the same source moves towards the value,
// crosses it, and from then on drives it.
TEST_F(NormalizedFloatTest, SoftTakeOverSequence)
{
    // One translator runs through all the steps, since whether a source catches depends on what it
    // sent before.
    auto t = make(0.5f);
    struct Step
    {
        // Names the source of a move. It stays the same in the table, so from the second row on
        // the last position of the source is known and a crossing can be noticed.
        unsigned takeOver;
        float sent;
        float value, soft;
        bool showSoft, pickedUp;
    } const steps[] = {
        {1002, 0.2f, 0.5f, 0.2f, true, false},   // new source far away: not caught
        {1002, 0.45f, 0.5f, 0.45f, true, false}, // moving up, still below
        {1002, 0.55f, 0.55f, 0.55f, true, true}, // crossed the value: caught
        {1002, 0.6f, 0.6f, 0.6f, true, true},    // drives it
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.sent);
        t->setValue(s.sent, s.takeOver, 0);
        EXPECT_FLOAT_EQ(t->value(), s.value);
        // The soft value follows the source even while the value waits: sending 0.2 leaves the
        // value at 0.5.
        EXPECT_FLOAT_EQ(t->softValue(), s.soft);
        EXPECT_EQ(t->showSoft(), s.showSoft);
        EXPECT_EQ(pickedUp(), s.pickedUp);
        EXPECT_EQ(t->lastTakeOverType(), 1002);
    }
}

TEST_F(NormalizedFloatTest, SoftTakeOverCases)
{
    // A new source catches at once from 0.03 away but not from 0.1 away, so the rows that need an
    // uncaught source begin with 0.4 or 0.6.
    struct Case
    {
        const char* name;
        float start;
        std::vector<std::pair<unsigned, float>> sent;
        float value, soft;
        bool showSoft, pickedUp;
        // The source word as stored, without bit 28, which forces the catch: 1002 | 0x10000000 is
        // kept as 1002, and 0xFFFFFFFF as 0xEFFFFFFF, a negative int.
        int takeOverWord;
    } const cases[] = {
        {"new source close by catches at once", 0.5f, {{1002, 0.53f}}, 0.53f, 0.53f, false, true, 1002},
        {"landing on the value from below does not catch",
         0.5f,
         {{7, 0.4f}, {7, 0.5f}},
         0.5f,
         0.5f,
         true,
         false,
         7},
        {"the next move above then catches",
         0.5f,
         {{7, 0.4f}, {7, 0.5f}, {7, 0.51f}},
         0.51f,
         0.51f,
         true,
         true,
         7},
        {"moving away does not catch", 0.5f, {{7, 0.6f}, {7, 0.7f}}, 0.5f, 0.7f, true, false, 7},
        {"a control without soft takeover always sets", 0.5f, {{1, 0.9f}}, 0.9f, 0.9f, true, true, 1},
        {"the force bit catches at once", 0.5f, {{1002 | 0x10000000u, 0.9f}}, 0.9f, 0.9f, true, true, 1002},
        {"a negative source leaves the value",
         0.5f,
         {{0xFFFFFFFFu, 0.9f}},
         0.5f,
         0.9f,
         false,
         true,
         int(0xEFFFFFFFu)},
        {"a direct set after a caught source must be caught again",
         0.5f,
         {{1002, 0.52f}, {0, 0.2f}},
         0.2f,
         0.52f,
         false,
         false,
         0},
        {"a direct set with the control caught carries the soft value",
         0.5f,
         {{0, 0.3f}},
         0.3f,
         0.3f,
         false,
         true,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh translator starts out caught, and no row inherits a source from the row before.
        auto t = make(c.start);
        for (const auto& [takeOver, sent] : c.sent)
            t->setValue(sent, takeOver, 0);
        EXPECT_FLOAT_EQ(t->value(), c.value);
        EXPECT_FLOAT_EQ(t->softValue(), c.soft);
        EXPECT_EQ(t->showSoft(), c.showSoft);
        EXPECT_EQ(pickedUp(), c.pickedUp);
        EXPECT_EQ(t->lastTakeOverType(), c.takeOverWord);
    }
}

// The limits are applied before a command is built, so the recorded commands already hold the
// clamped position.
TEST_F(NormalizedFloatTest, SetValueClampsSnapsAndTakesNaNAsZero)
{
    auto t = make(0.5f);
    CommandRecorder& commands = record();
    for (float sent : {1.7f, -0.2f, std::numeric_limits<float>::quiet_NaN()})
        t->setValue(sent);
    // The third set sends a command although the value is 0 already; setValue does not filter
    // equal values. The count is asserted because the checks below index into the list.
    ASSERT_EQ(commands.commands.size(), 3u);
    // The position sits at byte 8 of a set command, behind the four-byte change type and the
    // four-byte source word.
    EXPECT_FLOAT_EQ(commands.field<float>(0, 8), 1.0f);
    EXPECT_FLOAT_EQ(commands.field<float>(1, 8), 0.0f);
    EXPECT_FLOAT_EQ(commands.field<float>(2, 8), 0.0f);
    EXPECT_FLOAT_EQ(t->value(), 0.0f);

    // In a range of 10 a grid of 1 is one display unit, or 0.1 of the position.
    auto gridded = make(0.0f, 0, 10, 1);
    gridded->setValue(0.46f); // 4.6 snaps to 5
    EXPECT_FLOAT_EQ(gridded->value(), 0.5f);
    gridded->setUnnormalized(7.4f);
    EXPECT_FLOAT_EQ(gridded->unnormalized(), 7.0f);
    gridded->setUnnormalized(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(gridded->unnormalized(), 0.0f);
}

TEST_F(NormalizedFloatTest, CommandsOfTheSetters)
{
    // The cases share this translator and build on each other: the value runs 0.5, 0.6, 0.4, 0.25,
    // 1.0, back to the stored 0.25 and on to 0.5. Moving a row can break the ones after it.
    auto t = make(0.5f, 0, 10, 0, 0, "%.1f");
    struct Case
    {
        const char* name;
        std::function<void()> call;
        // The change type the setter leaves behind, such as 1 for up, 2 for down and 3 for the
        // default. It does not identify the setter: storing and setting editable both leave 5.
        int kind;
        // Runs after the call and looks at its effect. Taking over, for instance, must hide the
        // soft value that an earlier row had shown.
        std::function<bool()> holds;
    } const cases[] = {
        {"inc", [&] { t->inc(0.1f); }, 1, [&] { return std::fabs(t->value() - 0.6f) < 1e-6f; }},
        {"inc by nothing counts as a decrease", [&] { t->inc(0); }, 2, [&] { return true; }},
        {"dec", [&] { t->dec(0.2f); }, 2, [&] { return std::fabs(t->value() - 0.4f) < 1e-6f; }},
        {"default", [&] { t->setDefaultValue(0.25f); }, 3, [&] { return t->defaultValue() == 0.25f; }},
        {"to default", [&] { t->setValueToDefault(); }, 3, [&] { return t->value() == 0.25f; }},
        {"store", [&] { t->storeState(); }, 5,
         [&] { return field<float>(value(), Layout::Stored) == 0.25f; }},
        {"flashing", [&] { t->setFlashing(true); }, 8, [&] { return t->flashing(); }},
        {"editable", [&] { t->setEditable(false); }, 5, [&] { return !t->editable(); }},
        {"show soft", [&] { t->setShowSoft(true); }, 6, [&] { return t->showSoft(); }},
        {"soft value", [&] { t->setSoftValue(0.9f); }, 6, [&] { return t->softValue() == 0.9f; }},
        {"take over", [&] { t->takeOver(); }, 6, [&] { return !t->showSoft(); }},
        {"release", [&] { t->releaseTakeOver(); }, 6, [&] { return true; }},
        {"set", [&] { t->setValue(1.0f); }, 0, [&] { return t->value() == 1.0f; }},
        {"restore", [&] { t->restoreState(); }, 0, [&] { return t->value() == 0.25f; }},
        {"format", [&] { t->setFormat("%.2f dB"); }, 0, [&] { return t->format() == "%.2f dB"; }},
        {"reset", [&] { t->resetNonValueRelated(); }, 0, [&] { return t->lastTakeOverType() == 0; }},
        {"caller's change type", [&] { t->setValue(0.5f, 0, 4); }, 4, [&] { return t->value() == 0.5f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_EQ(t->lastChangeType(), c.kind);
        EXPECT_TRUE(c.holds());
    }
}

TEST_F(NormalizedFloatTest, RangeChangesKeepTheDisplayValue)
{
    auto t = make(0.5f, 0, 10);
    // The display value is 0.5 * 10 = 5. In the range 2 to 10 it sits at (5 - 2) / (10 - 2) =
    // 0.375, so the position has to be recomputed when a limit moves.
    t->setMinimum(2);
    EXPECT_FLOAT_EQ(t->value(), 0.375f);
    EXPECT_FLOAT_EQ(t->unnormalized(), 5.0f);

    auto below = make(0.5f, 0, 10);
    below->setMinimum(6); // 5 lies below the new range
    // The position stops at the bottom, so the display value becomes the new minimum, 6.
    EXPECT_FLOAT_EQ(below->value(), 0.0f);
    EXPECT_FLOAT_EQ(below->minimum(), 6.0f);

    // Without a grid 0.46 stays as given and shows as 4.6, which the grid of 1 then pulls to 5.
    auto grid = make(0.46f, 0, 10);
    grid->setGrid(1); // snaps the value to the new grid
    EXPECT_FLOAT_EQ(grid->value(), 0.5f);
    EXPECT_FLOAT_EQ(grid->grid(), 1.0f);
}

TEST_F(NormalizedFloatTest, Stepping)
{
    // Linear: the step is taken in display units, snapped to the grid and carries the time stamp.
    auto t = make(0.5f, 0, 10, 1);
    // With the fifth argument false the step is a share of the range: 0.13 of 10 is 1.3.
    t->incValue(0.13f, 1.0f, 0.0f, false, false, 42.0);
    EXPECT_FLOAT_EQ(t->unnormalized(), 6.0f); // 5 + 1.3 snaps to 6
    EXPECT_EQ(t->lastChangeType(), 1);
    EXPECT_DOUBLE_EQ(t->timestamp(), 42.0);
    // With the fifth argument true the step is in display units, 6 + 2 = 8. The limit is still a
    // position, so 0.7 stands for 7.
    t->incValue(2.0f, 0.7f, 0.0f, true, true, 0); // 8, bounded by the limit 0.7
    EXPECT_FLOAT_EQ(t->value(), 0.7f);
    t->decValue(3.0f, 0.5f, 1.0f, false, true, 0); // 4, bounded below by 0.5
    EXPECT_FLOAT_EQ(t->value(), 0.5f);
    EXPECT_EQ(t->lastChangeType(), 2);

    // Other curves step the position directly and never wrap.
    auto bipolar = make(0.95f, -12, 12, 0, NormalizedFloatCurve::Bipolar);
    // The step goes onto the position, 0.95 + 0.1 = 1.05, and is cut to 1. Taken as display units
    // it would be 0.1 of 24, too little to reach the end, so the fifth argument has no effect on
    // this curve.
    bipolar->incValue(0.1f, 1.0f, 0.0f, true, true, 7.0);
    EXPECT_FLOAT_EQ(bipolar->value(), 1.0f);
    // The 7.0 passed in is not stored on this path, unlike in the linear case.
    EXPECT_DOUBLE_EQ(bipolar->timestamp(), 0.0);
    bipolar->decValue(1.5f, 0.0f, 1.0f, true, false, 0);
    EXPECT_FLOAT_EQ(bipolar->value(), 0.0f);
}

TEST_F(NormalizedFloatTest, Json)
{
    // Position 0.75 in -12 to 12 shows as -12 + 0.75 * 24 = 6. JSON holds this display value, not
    // the position.
    auto t = make(0.75f, -12, 12, 0, NormalizedFloatCurve::Bipolar);
    QJsonObject json;
    t->toJson(json, value());
    EXPECT_DOUBLE_EQ(json.value("value").toDouble(), 6.0);

    CommandRecorder& commands = record();
    t->fromJson(QJsonObject{{"value", 6.0}}); // the display value it holds
    EXPECT_TRUE(commands.commands.empty());
    t->fromJson(QJsonObject{}); // missing: display 0
    // Display 0 is the middle of -12 to 12.
    EXPECT_FLOAT_EQ(t->value(), 0.5f);
    EXPECT_EQ(commands.commands.size(), 1u);
}

TEST_F(NormalizedFloatTest, SilentGainSurvivesJson)
{
    // -inf dB has no JSON form; written as the lowest number it reads back as silence, not 0 dB.
    auto t = make(0.0f, 0, 0, 0, NormalizedFloatCurve::Decibel);
    QJsonObject json;
    t->toJson(json, value());
    // Starts at 0.8, so that a position of 0 afterwards must come from the JSON.
    auto restored = make(0.8f, 0, 0, 0, NormalizedFloatCurve::Decibel);
    restored->fromJson(json);
    EXPECT_FLOAT_EQ(restored->value(), 0.0f);
}

TEST_F(NormalizedFloatTest, FormatsNeverOutgrowTheirField)
{
    auto t = make(0.5f);
    LogCapture log;
    // 32 characters and the closing NUL need 33 bytes, one more than the field has. The call is
    // refused as a whole and the old format stays, rather than the text being cut.
    t->setFormat(QString(32, QLatin1Char('x')));
    EXPECT_TRUE(log.contains("Error: Format string to long ( "));
    EXPECT_EQ(t->format(), "%.2f");
    t->setFormat(QString(31, QLatin1Char('y')));
    EXPECT_EQ(t->format(), QString(31, QLatin1Char('y')));

    // A format command from elsewhere with no NUL in its 32 bytes still leaves a terminated field.
    const QByteArray full(32, 'z');
    // Writing the command straight to the property goes around the length check of setFormat, so
    // applying the command has to set the NUL itself. The last z is lost to it.
    property->write(rawValue(1013, full), false);
    EXPECT_EQ(t->format(), QString(31, QLatin1Char('z')));
    EXPECT_EQ(field<uint8_t>(value(), Layout::Format + 31), 0);
}

TEST_F(NormalizedFloatTest, SignalsAndSameCommands)
{
    auto t = make(0.5f);
    // order() reports the signals by their place in this argument list.
    SignalCounter emitted(
        t.get(), &NormalizedFloatTranslator::valueChanged, &NormalizedFloatTranslator::stringChanged,
        &NormalizedFloatTranslator::softValueChanged, &NormalizedFloatTranslator::flashChanged,
        &NormalizedFloatTranslator::editableChanged, &NormalizedFloatTranslator::showSoftChanged,
        &NormalizedFloatTranslator::minimumChanged, &NormalizedFloatTranslator::maximumChanged,
        &NormalizedFloatTranslator::defaultValueChanged, &NormalizedFloatTranslator::formatChanged,
        &NormalizedFloatTranslator::gridChanged, &Translator::stateChanged);
    t->setValue(0.6f);
    // A single set emits the full row, also for parts it did not change such as the format, and
    // stateChanged comes last.
    EXPECT_EQ(emitted.order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // Builds a set command by hand: change type, source word, position and eight zero bytes, 20 in
    // all.
    auto set = [](int32_t changeType, uint32_t takeOver, float v) {
        return rawValue(1001, bytesOf(changeType) + bytesOf(takeOver) + bytesOf(v) + QByteArray(8, 0));
    };
    // Two sets from the same source count as the same command even with different positions;
    // another source or another tag makes them different.
    EXPECT_TRUE(t->isSameCommand(set(0, 5, 0.1f), set(0, 5, 0.9f)));
    EXPECT_FALSE(t->isSameCommand(set(0, 5, 0.1f), set(0, 6, 0.1f)));
    EXPECT_FALSE(t->isSameCommand(set(0, 5, 0.1f), StateValue::makeEmpty(1004)));
    // The position of display 0: the bottom of 0 to 1, but (0 + 12) / 24 = 0.5 in -12 to 12.
    EXPECT_FLOAT_EQ(t->zeroValue(), 0.0f);
    EXPECT_FLOAT_EQ(make(0.1f, -12, 12, 0, NormalizedFloatCurve::Bipolar)->zeroValue(), 0.5f);
}

} // namespace
