/*
 * Runs a group of simple value kinds through the same path: a state is bound to a property, a
 * setter or a raw state changes it, and getters, signals, JSON and recorded commands show the
 * result. The tests do not depend on one another, but inside a test later checks often rest on the
 * value left by earlier ones. NaN, infinite levels, short states and numbers out of range appear
 * because the kinds treat them differently. The ring buffer is special in that its storage lives
 * outside the state, which refers to it by a handle.
 */
#include "translators/tests/MappingTestSupport.h"

#include "core/refcount/GarbageCollection.h"
#include "core/statetree/LockFreeRingBuffer.h"
#include "translators/ByteArrayTranslator.h"
#include "translators/ColorTranslator.h"
#include "translators/DeltaActionTranslator.h"
#include "translators/DoubleTranslator.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/LockFreeRingBufferTranslator.h"
#include "translators/MeterTranslator.h"
#include "translators/PingTranslator.h"
#include "translators/PlatterMidiTranslator.h"
#include "translators/TimeTranslator.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

using namespace mappingtest;

using SmallTranslatorTest = TranslatorTest;

TEST_F(SmallTranslatorTest, Ping)
{
    auto t = bind<PingTranslator>(StateValue::makePing());
    ASSERT_TRUE(t);
    SignalCounter emitted(t.get(), &PingTranslator::timeChanged);
    t->ping();
    EXPECT_EQ(t->toTime(), 0);
    EXPECT_EQ(t->fromTime(), 1);
    EXPECT_EQ(emitted.count(0), 1);

    // A negative fromTime is counted down once more on the change notification.
    property->setState(rawValue(StateTag::Ping, bytesOf<int32_t>(5) + bytesOf<int32_t>(-3)));
    // In the raw state toTime comes first, so the 5 is toTime and the -3 is fromTime.
    EXPECT_EQ(t->fromTime(), -4);
    EXPECT_EQ(t->toTime(), 5);

    LogCapture log;
    // This kind has no JSON form: the object stays empty and a log line reports the call.
    QJsonObject json;
    t->toJson(json, value());
    EXPECT_TRUE(json.isEmpty());
    EXPECT_TRUE(log.contains("PingTranslator::toJson()  was not implemented properly"));
}

TEST_F(SmallTranslatorTest, PlatterMidi)
{
    auto t = bind<PlatterMidiTranslator>(StateValue::makePlatterMidi());
    ASSERT_TRUE(t);
    SignalCounter emitted(t.get(), &PlatterMidiTranslator::valueChanged);
    t->setValue(1.5, 1000.25, -2.0);
    EXPECT_DOUBLE_EQ(t->diff(), 1.5);
    EXPECT_DOUBLE_EQ(t->timeStampMs(), 1000.25);
    EXPECT_DOUBLE_EQ(t->motorTimeStampDiffMs(), -2.0);
    EXPECT_EQ(emitted.count(0), 1);

    // A short sample is widened to its full size.
    property->setState(rawValue(StateTag::PlatterMidi, bytesOf<double>(9.0)));
    // The raw state had eight bytes, enough for the difference alone; the values behind it read as
    // 0.
    EXPECT_DOUBLE_EQ(t->timeStampMs(), 0.0);
    t->setValue(2.0, 3.0, 4.0);
    // Three doubles of eight bytes. Without the widening, a set after a short sample would have no
    // room for its second and third value.
    EXPECT_EQ(value().size, 24);
    EXPECT_DOUBLE_EQ(t->motorTimeStampDiffMs(), 4.0);
}

TEST_F(SmallTranslatorTest, RingBufferWritesOnlyTellTheConsumers)
{
    auto ring = vey::makeRefcounted<LockFreeRingBuffer>();
    const State descriptor = StateValue::makeRingBuffer(ring);
    EXPECT_EQ(descriptor.size, 20);
    // The storage size of a ring made without an argument, kept behind the four-byte handle.
    EXPECT_EQ(field<int32_t>(descriptor, 4), 3600);
    EXPECT_FALSE(StateValue::isValidExternal(descriptor)); // never crosses the process boundary

    auto t = bind<LockFreeRingBufferTranslator>(descriptor);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ringBuffer(), ring);
    SignalCounter emitted(t.get(), &LockFreeRingBufferTranslator::changed);
    // The written value is dropped, even an empty one, and the write just emits the signal. Were
    // it stored, it would replace the descriptor and the consumers would lose the ring.
    t->writeValue(State());
    t->writeValue(StateValue::makeString("anything"));
    EXPECT_EQ(emitted.count(0), 2);
    EXPECT_TRUE(value().sharesBufferWith(descriptor));

    // One producer, one consumer, wrapping at the end of the storage.
    const char record[72] = "position";
    char out[72] = {};
    // 60 records of 72 bytes make 4320 bytes, more than the 3600 of the storage, so the positions
    // pass the end once. Reading a record before the next is written keeps the ring from filling
    // up.
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(ring->write(record, 72));
        ASSERT_TRUE(t->ringBuffer()->read(out, 72));
        ASSERT_STREQ(out, "position");
    }
    EXPECT_FALSE(ring->read(out, 1));
    // The full size fits, with no byte held back to tell full from empty. The loop ended 720 bytes
    // into the storage, so this block also runs over the end.
    EXPECT_TRUE(ring->write(std::string(3600, 'x').data(), 3600));
    EXPECT_FALSE(ring->write(record, 1)); // full
}

TEST_F(SmallTranslatorTest, RingStorageLivesAsLongAsItsHoldersAndNoLonger)
{
    auto ring = vey::makeRefcounted<LockFreeRingBuffer>(144);
    // Kept as a plain number, which does not hold the ring, for looking it up once the references
    // are gone.
    const int32_t handle = ring->handle();
    auto t = bind<LockFreeRingBufferTranslator>(StateValue::makeRingBuffer(ring));
    ASSERT_EQ(t->ringBuffer(), ring);

    // The creator lets go: the translator still holds the ring for its consumers.
    ring = nullptr;
    // This is a counted reference, which later keeps the ring alive by itself.
    vey::refptr<LockFreeRingBuffer> consumer = t->ringBuffer();
    ASSERT_TRUE(consumer);
    EXPECT_TRUE(consumer->write("abc", 3));

    // The property drops its value and with it the translator: once the last consumer lets go
    // the handle resolves to nothing, never to freed memory.
    property->setState(State());
    t = nullptr;
    // The consumer is the last holder now, so the handle still has to resolve.
    EXPECT_TRUE(LockFreeRingBuffer::find(handle));
    consumer = nullptr;
    // Waits instead of checking once, because the ring may be freed a little after its last
    // reference goes.
    ASSERT_TRUE(qm25test::waitUntil([&] { return !LockFreeRingBuffer::find(handle); }));

    // A descriptor built by hand from the dead handle, with zeros for the other 16 of its 20
    // bytes. Binding it works, but asking for the ring gives null, so consumers have to check the
    // result.
    auto stale = bind<LockFreeRingBufferTranslator>(
        rawValue(StateTag::LockFreeRingBuffer, bytesOf<int32_t>(handle) + QByteArray(16, 0)), "/Test/Stale");
    ASSERT_TRUE(stale);
    EXPECT_FALSE(stale->ringBuffer());
}

TEST_F(SmallTranslatorTest, DeltaActionMovesAreChangesNotSums)
{
    auto t = bind<DeltaActionTranslator>(StateValue::makeDeltaAction());
    ASSERT_TRUE(t);
    SignalCounter emitted(t.get(), &DeltaActionTranslator::valueChanged);
    t->incValue(0.01f, 1.0f, 0.0f, true, false, 12.5);
    // A second, equal move emits the signal again and leaves 0.01, not 0.02. The value is just the
    // last move, so a listener that wants a position has to add the moves up.
    t->incValue(0.01f, 1.0f, 0.0f, true, false, 13.5);
    EXPECT_EQ(emitted.count(0), 2);
    EXPECT_FLOAT_EQ(t->value(), 0.01f);
    EXPECT_EQ(t->lastChangeType(), 1);
    EXPECT_DOUBLE_EQ(t->timestamp(), 13.5);

    // The limits passed do not clamp: going down by 0.25 gives -0.25 although the bound is 0. A
    // step that is not above 0 counts as kind 2, also when it is NaN, which is stored as 0.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        float value;
        int kind;
    } const cases[] = {
        {"down", [&] { t->decValue(0.25f, 0.0f); }, -0.25f, 2},
        {"up by nothing", [&] { t->incValue(0.0f, 1.0f); }, 0.0f, 2},
        {"set, unclamped", [&] { t->setValue(5.0f); }, 5.0f, 0},
        {"to default", [&] { t->setValueToDefault(); }, 0.0f, 3},
        {"restore", [&] { t->restoreState(); }, 0.0f, 0},
        {"NaN moves nothing", [&] { t->incValue(std::nanf(""), 1.0f); }, 0.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_FLOAT_EQ(t->value(), c.value);
        EXPECT_EQ(t->lastChangeType(), c.kind);
    }
    t->setValue(-1.0f);
    EXPECT_EQ(t->string(), "-1");
    t->setValue(1e-7f);
    EXPECT_EQ(t->string(), "1e-07");

    // A move is not a lasting value, so storing it, setting its text and reading it from JSON send
    // no command, and writing JSON adds nothing.
    CommandRecorder& commands = record();
    t->storeState();
    t->setProperty("string", QStringLiteral("9"));
    QJsonObject json;
    t->toJson(json, value());
    t->fromJson(QJsonObject{{"value", 3}});
    EXPECT_TRUE(commands.commands.empty());
    EXPECT_TRUE(json.isEmpty());
}

TEST_F(SmallTranslatorTest, MeterWritesOnlyChangedLevels)
{
    auto t = bind<MeterTranslator>(StateValue::makeMeter());
    ASSERT_TRUE(t);
    CommandRecorder& commands = record();
    SignalCounter emitted(t.get(), &MeterTranslator::valueChanged, &Translator::stateChanged);

    t->setLevels(1.0f, 1.0f, 1.0f); // 0 dB, as created
    EXPECT_TRUE(commands.commands.empty());
    t->setLevels(0.5f, 0.5f, 0.5f);
    t->setLevels(0.5f, 0.5f, 0.5f);
    ASSERT_EQ(commands.tags(), std::vector<int32_t>{1039});
    // Levels are given as amplitudes and kept in dB: 20 * log10(0.5) = -6.0206.
    EXPECT_NEAR(t->value(), -6.0206f, 1e-4f);
    EXPECT_NEAR(t->leftUnnormalized(), -6.0206f, 1e-4f);
    EXPECT_NEAR(t->rightUnnormalized(), -6.0206f, 1e-4f);
    t->setLevels(0.0f, 0.0f, 0.0f);
    t->setLevels(0.0f, 0.0f, 0.0f); // silence never compares equal
    t->setLevels(std::nanf(""), 0.0f, 0.0f);
    // One command for the first 0.5, two for silence and one for NaN; the repeated 0.5 sent none.
    EXPECT_EQ(commands.commands.size(), 4u);
    EXPECT_EQ(emitted.count(0), 4);
    EXPECT_EQ(emitted.count(1), 0); // meters skip the general signal

    t->setValueToDefault();
    EXPECT_FLOAT_EQ(t->value(), 0.0f);
    t->setLevels(0.5f, 0.5f, 0.5f);
    QJsonObject json;
    t->toJson(json, value());
    // JSON holds the dB level divided by 255, here about -0.0236.
    EXPECT_NEAR(json.value("value").toDouble(), -6.0206 / 255, 1e-6);
    EXPECT_TRUE(json.contains("leftValue") && json.contains("rightValue"));
    t->fromJson(json); // what was written reads back as silence, not as NaN
    EXPECT_TRUE(std::isinf(t->value()) && t->value() < 0);
    EXPECT_EQ(t->valueKind(), "Meter");
}

TEST_F(SmallTranslatorTest, Double)
{
    auto t = bind<DoubleTranslator>(StateValue::makeDouble());
    ASSERT_TRUE(t);
    for (const auto& [stored, integer] :
         std::vector<std::pair<double, int>>{{2.9, 2},
                                             {-2.9, -2},
                                             {1e20, std::numeric_limits<int>::max()},
                                             {-1e20, std::numeric_limits<int>::min()}}) {
        // The integer view cuts towards zero, so -2.9 gives -2 and not -3. Numbers beyond the int
        // range stop at its ends, where a plain cast would be undefined.
        t->setValue(stored);
        EXPECT_EQ(t->unnormalized(), integer) << stored;
    }
    t->setProperty("unnormalized", 3);
    EXPECT_DOUBLE_EQ(t->value(), 3.0);
    t->setValue(std::nan(""));
    EXPECT_DOUBLE_EQ(t->value(), 0.0);

    CommandRecorder& commands = record();
    // Equal to the 0 that the NaN left behind, so nothing is sent.
    t->fromJson(QJsonObject{{"value", 0.0}});
    EXPECT_TRUE(commands.commands.empty());
    t->fromJson(QJsonObject{{"value", 4.5}});
    EXPECT_DOUBLE_EQ(t->value(), 4.5);
    QJsonObject json;
    t->toJson(json, value());
    EXPECT_DOUBLE_EQ(json.value("value").toDouble(), 4.5);
}

TEST_F(SmallTranslatorTest, ColorTextsAndWholeValues)
{
    auto t = bind<ColorTranslator>(StateValue::makeColorFromString(QString()));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->string(), "#ff000000"); // the invalid colour
    t->setString("#80FF0000");
    EXPECT_EQ(value().type, StateTag::Color);
    // Alpha comes first in the stored bytes, in the same order as in the eight-digit text.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(value().bytes(0, 4)), 4),
              QByteArray("\x80\xff\x00\x00", 4));
    EXPECT_EQ(t->string(), "#80ff0000");
    t->setString("#00ff00"); // the toolkit's form: opaque
    EXPECT_EQ(t->color(), QColor(0, 255, 0, 255));
    t->writeValue(StateValue::makeDouble()); // another kind of value is not taken
    EXPECT_EQ(t->string(), "#ff00ff00");

    QJsonObject json;
    t->toJson(json, value());
    EXPECT_EQ(json.value("color").toString(), "#ff00ff00");
    t->fromJson(QJsonObject{{"color", "#0a0b0c0d"}});
    // The text runs alpha, red, green, blue, while QColor takes alpha last.
    EXPECT_EQ(t->color(), QColor(0x0b, 0x0c, 0x0d, 0x0a));
}

TEST_F(SmallTranslatorTest, TimeForms)
{
    auto t = bind<TimeTranslator>(StateValue::makeTime());
    ASSERT_TRUE(t);
    struct Case
    {
        // Parts may lie outside their usual range and are kept as given: 75 seconds and 250
        // hundredths show up unchanged in the full text.
        int h, m, s, c;
        // Only the normalized form carries over: 59 minutes, 75 seconds and 250 hundredths are
        // 3617.5 seconds, shown as 01:00:17. The optional hour is left out while it is 0. A
        // negative part puts one sign in front of the whole text.
        const char *full, *shortForm, *optionalHour, *normalized;
    } const cases[] = {
        {1, 2, 3, 4, "01:02:03:04", "01:02:03", "01:02:03", "01:02:03"},
        {0, 5, 7, 40, "00:05:07:40", "00:05:07", "05:07", "05:07"},
        {0, 59, 75, 250, "00:59:75:250", "00:59:75", "59:75", "01:00:17"},
        {0, 0, -5, 0, "-00:00:05:00", "-00:00:05", "-00:05", "-00:05"},
        {123, 0, 0, 0, "123:00:00:00", "123:00:00", "123:00:00", "123:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        t->setTime(c.h, c.m, c.s, c.c);
        EXPECT_EQ(t->string(), c.full);
        EXPECT_EQ(t->shortString(), c.shortForm);
        EXPECT_EQ(t->shortStringOptionalHour(), c.optionalHour);
        EXPECT_EQ(t->shortStringOptionalHourNormalized(), c.normalized);
    }
    // Relies on the last row having set 123 hours.
    EXPECT_EQ(t->hoursString(), "123");
    t->setTime(0, 0, -5, 0);
    // A single part keeps its own sign, while the joined texts move it to the front.
    EXPECT_EQ(t->secondsString(), "-5");
    EXPECT_EQ(t->minutesString(), "00");

    // Gives the numbers checked below: 3600 + 120 + 3 = 3723 seconds, which leaves the hundredths
    // out, and 372300 - 4 = 372296 hundredths.
    t->setTime(1, 2, 3, -4);
    // Hiding empties the joined texts, but the numbers and the text of the hundredths can still be
    // read.
    t->setShown(false);
    EXPECT_EQ(t->string(), "");
    EXPECT_EQ(t->shortStringOptionalHourNormalized(), "");
    EXPECT_FLOAT_EQ(t->seconds(), 3723.0f);
    EXPECT_FLOAT_EQ(t->hundredth(), 372296.0f);
    EXPECT_EQ(t->millisecondsString(), "04");
    t->setTime(0, 0, 1, 0); // a new time is shown
    EXPECT_TRUE(t->isShown());
    t->setFlashing(true);
    EXPECT_TRUE(t->flashing());

    int h = -1, m = -1, s = -1, c = -1;
    static_cast<ExternalTimeControllerTranslator*>(t.get())->time(h, m, s, c);
    // Folds four results into one number: 0, 0, 1, 0 gives 10, and a single part left at -1 would
    // change the sum.
    EXPECT_EQ(h * 1000 + m * 100 + s * 10 + c, 10);

    QJsonObject json;
    // The state passed in is empty, so the text has to come from the time the translator holds.
    t->toJson(json, State());
    EXPECT_EQ(json.value("time").toString(), "00:00:01:00");
    CommandRecorder& commands = record();
    t->fromJson(QJsonObject{{"time", "01:00:00:00"}}); // a stored time is not restored
    EXPECT_TRUE(commands.commands.empty());
    // The lookup returns the translator that is bound already, not a second one.
    EXPECT_EQ(queryTimeTranslator(property.get()), t);
}

TEST_F(SmallTranslatorTest, Int64Array)
{
    auto t = bind<Int64ArrayTranslator>(StateValue::makeEmpty(StateTag::Int64Array));
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->array().isEmpty());
    t->fromJson(QJsonObject{{"data", QJsonArray{1, 2, 3}}});
    EXPECT_EQ(value().size, 24);
    EXPECT_EQ(t->array(), (QVector<int64_t>{1, 2, 3}));
    // Fractions are cut towards zero, text becomes 0, and numbers too large for 64 bits stop at
    // the ends of the range.
    t->fromJson(QJsonObject{{"data", QJsonArray{1.9, -1.9, "x", 1e300, -1e300}}});
    EXPECT_EQ(t->array(), (QVector<int64_t>{1, -1, 0, std::numeric_limits<int64_t>::max(),
                                            std::numeric_limits<int64_t>::min()}));
    t->setArray({});
    EXPECT_EQ(value().size, 0);
    EXPECT_TRUE(t->array().isEmpty());

    // JSON numbers are doubles, which hold every integer exactly up to 2^53, so this one survives
    // the trip unchanged.
    t->setArray({int64_t(1) << 53, 7});
    QJsonObject json;
    t->toJson(json, value());
    EXPECT_EQ(json.value("data").toArray(), (QJsonArray{double(int64_t(1) << 53), 7.0}));
    EXPECT_EQ(queryInt64ArrayTranslator(property.get()), t);
}

TEST_F(SmallTranslatorTest, ByteArrayWritesReplaceTheWholeValue)
{
    auto t = bind<ByteArrayTranslator>(StateValue::makeEmpty(StateTag::ByteArray));
    ASSERT_TRUE(t);
    // The length is given because the first byte is a NUL, which would otherwise end the text at
    // once.
    const QByteArray bytes("\0\xff art", 6);
    t->setByteArray(bytes);
    EXPECT_EQ(value().size, 6);
    EXPECT_EQ(t->byteArray(), bytes);
    QJsonObject json;
    // Taken before the value is emptied, so that reading it back has to restore all six bytes, the
    // NUL and 0xff included.
    t->toJson(json, value());
    t->setByteArray(QByteArray());
    EXPECT_EQ(t->size(), 0);
    EXPECT_FALSE(t->byteArray().isNull()) << "an empty byte array is still a byte array";
    t->fromJson(json);
    EXPECT_EQ(t->byteArray(), bytes);
}

} // namespace
