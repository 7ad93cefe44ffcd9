/*
 * Checks which translator class serves each value tag, how default, foreign and truncated values
 * read, and how controller code reaches the kinds through an interface. Some tests ask the factory
 * for a translator directly by tag; others put a value into a property and let its tag select the
 * class. The fixture registers the mapping classes once for the suite and calls makeMap for each
 * test. Properties get paths of their own, so that a translator left by one case does not affect
 * the next.
 */
#include "translators/tests/MappingTestSupport.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/LockFreeRingBuffer.h"
#include "core/statetree/StringTranslator.h"
#include "translators/DeltaActionTranslator.h"
#include "translators/DoubleTranslator.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/LockFreeRingBufferTranslator.h"
#include "translators/MeterTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/PingTranslator.h"
#include "translators/PlatterMidiTranslator.h"
#include "translators/SelectableStringListTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TimeTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QLoggingCategory>
#include <QThread>

#include <functional>
#include <typeinfo>

namespace {

using namespace mappingtest;

// Compares the exact dynamic type, so a subclass of T does not pass, which a dynamic cast would
// allow. A null pointer answers false before it is dereferenced.
template <class T> bool is(const vey::refptr<Translator>& t)
{
    return t && typeid(*t) == typeid(T);
}

using FactoryTest = TranslatorTest;

// Pins the mapping from tag to class, then the tags that must have no class, then that a second
// registration does no harm.
TEST_F(FactoryTest, ClassTable)
{
    const std::map<int32_t, std::function<bool(const vey::refptr<Translator>&)>> served = {
        {0, is<NormalizedFloatTranslator>},
        {1, is<TwoStateTranslator>},
        {2, is<ActionHoldTranslator>},
        {3, is<ActionTriggerTranslator>},
        {4, is<StringListTranslator>},
        {5, is<SelectableStringListTranslator>},
        {6, is<ChildListTranslator>},
        {7, is<DeltaActionTranslator>},
        {8, is<StringTranslator>},
        {9, is<PingTranslator>},
        {10, is<IntegerTranslator>},
        {12, is<TimeTranslator>},
        {13, is<MeterTranslator>},
        {14, is<DoubleTranslator>},
        {17, is<Int64ArrayTranslator>},
        {24, is<LockFreeRingBufferTranslator>},
        {26, is<PlatterMidiTranslator>},
    };
    auto factory = map->translatorFactory();
    auto probe = map->findProperty("/Factory/Probe");
    for (const auto& [tag, check] : served) {
        SCOPED_TRACE(tag);
        vey::refptr<Translator> t = factory->create(vey::WeakRef<Property>(probe.get()), tag);
        EXPECT_TRUE(check(t));
        // create() gets a tag but no value, so the new translator must report that it holds none
        // yet.
        EXPECT_EQ(t->cachedType(), State::NoValue);
    }
    // For these tags the factory answers null, and a property given such a value stays at type -1.
    for (int32_t tag : {22, 28, -1, 1001}) {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(factory->create(vey::WeakRef<Property>(probe.get()), tag));
        LogCapture log;
        auto p = map->findProperty(QStringLiteral("/Factory/Tag%1").arg(tag));
        p->setState(rawValue(tag, QByteArray(8, 0)));
        EXPECT_EQ(p->type(), -1);
        // Tag -1 is also what type() answers for a property without a translator, so the message
        // is required for the other three tags only.
        if (tag != -1) {
            EXPECT_TRUE(log.contains("no valid Translator found"));
        }
    }
    // SetUpTestSuite has registered the classes already. The factory fetched above must still
    // serve tag 10 after the second call.
    registerMappingTranslators(); // again: nothing changes
    EXPECT_TRUE(is<IntegerTranslator>(factory->create(vey::WeakRef<Property>(probe.get()), 10)));
}

// Sends each default value through a property, so both the value's layout and the class chosen for
// its tag are tested.
TEST_F(FactoryTest, DefaultsGiveTheirTranslators)
{
    auto factory = map->translatorFactory();
    // Tag 2 has a class in the table above but no default value, which shows as type -1.
    EXPECT_EQ(factory->defaultValue(2).type, -1);
    struct Case
    {
        int32_t tag;
        // Returns void because ASSERT_TRUE needs that. A failed assertion leaves just this lambda,
        // and the loop goes on with the next case.
        std::function<void(const vey::refptr<Property>&)> check;
    } const cases[] = {
        {0,
         [](const vey::refptr<Property>& p) {
             auto t = translatorCast<NormalizedFloatTranslator>(p);
             ASSERT_TRUE(t);
             EXPECT_EQ(t->format(), "%.0f");
             EXPECT_FLOAT_EQ(t->maximum(), 1.0f);
         }},
        {1,
         [](const vey::refptr<Property>& p) {
             EXPECT_EQ(translatorCast<TwoStateTranslator>(p)->entries(), (QStringList{"No", "Yes"}));
         }},
        {3,
         [](const vey::refptr<Property>& p) {
             EXPECT_EQ(translatorCast<ActionTriggerTranslator>(p)->entries(), (QStringList{"Off", "On"}));
         }},
        {4,
         [](const vey::refptr<Property>& p) {
             EXPECT_EQ(translatorCast<StringListTranslator>(p)->numEntries(), 0);
         }},
        {7, [](const vey::refptr<Property>& p) { EXPECT_TRUE(translatorCast<DeltaActionTranslator>(p)); }},
        {10,
         [](const vey::refptr<Property>& p) {
             auto t = translatorCast<IntegerTranslator>(p);
             ASSERT_TRUE(t);
             // The default range is symmetric: 16777216 is 2 to the power of 24, up to which a
             // float holds every integer exactly.
             EXPECT_EQ(t->minimum(), -16777216);
             EXPECT_EQ(t->maximum(), 16777216);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        auto p = map->findProperty(QStringLiteral("/Defaults/Tag%1").arg(c.tag));
        p->setState(factory->defaultValue(c.tag));
        c.check(p);
    }
}

TEST_F(FactoryTest, TranslatorsAreMadeOnTheIdleThreadOnly)
{
    auto p = map->findProperty("/Threads/Integer");
    LogCapture log;
    // The same setState call is made from two threads. Here it must create no translator and log
    // the complaint, while the call from the test's own thread further down succeeds.
    QThread* other = QThread::create([&] { p->setState(StateValue::makeInteger(0, 9)); });
    other->start();
    // Waits for the thread to end before the property and the log are read, so the checks don't
    // race with setState. The caller owns what QThread::create returns, and a QThread must not be
    // destroyed while it runs.
    other->wait();
    delete other;
    EXPECT_EQ(p->type(), -1);
    EXPECT_TRUE(
        log.contains("The Property (/Threads/Integer) tries to create a new Translator in a different "
                     "Thread than the idle Thread!!!"));
    // The refused attempt must not block the property: the same value from this thread now gets
    // its translator.
    p->setState(StateValue::makeInteger(0, 9));
    EXPECT_TRUE(translatorCast<IntegerTranslator>(p));
}

// Reads the builders' output at fixed offsets (24 current, 28 default, 32 stored) and again
// through the translator, so a layout change on one side alone fails.
TEST_F(FactoryTest, IntegerBuildersFollowTheTranslatorsLayout)
{
    struct Case
    {
        // In the first case 20 is outside 0..10: current and stored clamp to 10, but the default
        // stays 20. In the second the default 0 lies below the range 1..10, so the value starts at
        // 1. In the third the default is -1 and the value starts at 0.
        State value;
        int32_t current, defaultValue, stored;
    } const cases[] = {
        {StateValue::makeIntegerWithDefault(20, 0, 10), 10, 20, 10},
        {StateValue::makeInteger(1, 10), 1, 0, 1},
        {StateValue::makeIntegerNoDefault(-5, 5), 0, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(field<int32_t>(c.value, 24), c.current);
        EXPECT_EQ(field<int32_t>(c.value, 28), c.defaultValue);
        EXPECT_EQ(field<int32_t>(c.value, 32), c.stored);
        auto t = bind<IntegerTranslator>(c.value);
        EXPECT_EQ(t->getUnnormalized(), c.current);
        EXPECT_FLOAT_EQ(t->defaultValue(), float(c.defaultValue));
    }
    const State meter = StateValue::makeMeter();
    EXPECT_EQ(meter.size, 40);
    // The length is given explicitly because the expected bytes begin with a NUL, where a plain C
    // string would end.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(meter.data + 8), 4), QByteArray("\0\1\1\0", 4));
    EXPECT_EQ(StateValue::makePing().size, 8);
    EXPECT_EQ(StateValue::makePlatterMidi().size, 24);
    // The count is of entries, not bytes: the non-ASCII "ä" takes more than one byte in UTF-8 but
    // counts once.
    const State list = StateValue::fromQStringList({"ä", "b"});
    EXPECT_EQ(field<uint8_t>(list, StringListLayout::Wrap), 1);
    EXPECT_EQ(field<int32_t>(list, StringListLayout::Count), 2);
}

// Every reader given a value of another kind, or one too short for its layout, answers its
// neutral result; the kinds that name themselves log "<Kind>: Wrong Type".
TEST_F(FactoryTest, WrongAndTruncatedValuesReadNeutral)
{
    auto factory = map->translatorFactory();
    auto probe = map->findProperty("/Factory/Wrong");
    // Well formed, but of a kind that none of the cases reads, so the readers have only the tag to
    // reject it by.
    const State wrongTag = StateValue::makeString("not a number");
    struct Case
    {
        int32_t tag;
        const char* message; // null: the kind reads neutral without a message
        // Neutral differs by kind: a string list still answers editable and has index -1, a float
        // is not editable, and an integer's text is "0" instead of empty.
        std::function<bool(Translator*)> neutral;
    } const cases[] = {
        {0, nullptr,
         [](Translator* t) {
             auto* n = static_cast<NormalizedFloatTranslator*>(t);
             return n->value() == 0 && n->unnormalized() == 0 && n->string().isEmpty() &&
                    n->zeroValue() == 0 && !n->editable() && n->format().isEmpty();
         }},
        {1, nullptr,
         [](Translator* t) {
             auto* s = static_cast<TwoStateTranslator*>(t);
             return !s->state() && s->string().isEmpty() && s->stateTrueCount() == 0 &&
                    s->learnedExpression().isEmpty();
         }},
        {4, "StringList: Wrong Type",
         [](Translator* t) {
             auto* l = static_cast<StringListTranslator*>(t);
             return l->currentIndex() == -1 && l->value() == 0 && l->entries().isEmpty() &&
                    l->string().isEmpty() && l->editable();
         }},
        {7, nullptr,
         [](Translator* t) {
             auto* d = static_cast<DeltaActionTranslator*>(t);
             return d->value() == 0 && d->string().isEmpty() && d->timestamp() == 0;
         }},
        {9, nullptr, [](Translator* t) { return static_cast<PingTranslator*>(t)->fromTime() == 0; }},
        {10, "Integer: Wrong Type",
         [](Translator* t) {
             auto* i = static_cast<IntegerTranslator*>(t);
             return i->getUnnormalized() == 0 && i->value() == 0 && i->minimum() == 0 && i->string() == "0";
         }},
        {12, "Time: Wrong Type",
         [](Translator* t) {
             auto* c = static_cast<TimeTranslator*>(t);
             // Starts at 7 instead of 0, so the check on h shows that time() leaves its output
             // arguments alone when the value is unusable.
             int h = 7;
             int m = 7, s = 7, x = 7;
             c->time(h, m, s, x);
             return c->string().isEmpty() && c->seconds() == 0 && !c->flashing() && h == 7;
         }},
        {13, nullptr, [](Translator* t) { return static_cast<MeterTranslator*>(t)->value() == 0; }},
        {14, "Double: Wrong Type",
         [](Translator* t) { return static_cast<DoubleTranslator*>(t)->value() == 0; }},
        {17, "Int64Array: Wrong Type",
         [](Translator* t) { return static_cast<Int64ArrayTranslator*>(t)->array().isEmpty(); }},
        {24, nullptr,
         [](Translator* t) { return !static_cast<LockFreeRingBufferTranslator*>(t)->ringBuffer(); }},
        {26, "PlatterMidi: Wrong Type",
         [](Translator* t) { return static_cast<PlatterMidiTranslator*>(t)->diff() == 0; }},
    };
    // The "Wrong Type" messages are debug output, so the category is switched on here for the log
    // checks to find them.
    QLoggingCategory::setFilterRules(QStringLiteral("vey.statemap.translator.debug=true"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        vey::refptr<Translator> t = factory->create(vey::WeakRef<Property>(probe.get()), c.tag);
        ASSERT_TRUE(t);
        // Two bad values per kind: a foreign tag with a good payload, and the right tag with only
        // three zero bytes.
        for (const State& bad : {wrongTag, rawValue(c.tag, QByteArray(3, 0))}) {
            if (bad.type == c.tag && (c.tag == 17 || c.tag == 14 || c.tag == 26))
                continue; // short values of these kinds are read as far as they go
            LogCapture log;
            // Stores the value straight into the translator. Going through the property would
            // select a class by the value's own tag, and the mismatch would never occur.
            t->storeValue(bad);
            EXPECT_TRUE(c.neutral(t.get())) << "tag " << bad.type << " size " << bad.size;
            // A short value has the right tag, so no message is demanded for it, only the neutral
            // result.
            if (c.message && bad.type != c.tag) {
                EXPECT_TRUE(log.contains(c.message));
            }
            // Commands against such a value change nothing.
            const State result =
                t->transformValue(bad, rawValue(c.tag == 4 ? 1046 : 1001, QByteArray(32, 0)));
            // Sharing the buffer is stricter than being equal: the input itself must come back,
            // not a rebuilt copy.
            EXPECT_TRUE(result.sharesBufferWith(bad));
        }
    }
    // Filter rules apply to the whole process, so they are cleared for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
}

// Controller scripts reach every controllable kind through one interface.
TEST_F(FactoryTest, ControllerInterface)
{
    struct Case
    {
        State value;
        const char* kind;
        // Positions run from 0 to 1 whatever the range: an integer 0..9 set to 1 holds 9 and reads
        // back 9/9 = 1.
        float afterFullSet; // value() after setValue(1); a meter shows 0 dB
    } const cases[] = {
        {StateValue::makeNormalizedFloat("%.1f", 0, 0, 0.5f, 0, 0, 1, 0), "ContinuousValue", 1},
        {StateValue::makeTwoState(false, false, "Off", "On", false), "TwoStateValue", 1},
        {StateValue::makeActionHold("Off", "On", false), "HoldAction", 1},
        {State::fromName("Off", "On"), "Action", 1},
        {StateValue::fromQStringList({"a", "b"}), "DiscreteValue", 1},
        {StateValue::makeDeltaAction(), "ContinuousValue", 1},
        {StateValue::makeInteger(0, 9), "IntegerValue", 1},
        {StateValue::makeMeter(), "Meter", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The tag in the path gives each kind its own property.
        auto p = map->findProperty(QStringLiteral("/Controller/Tag%1").arg(c.value.type));
        p->setState(c.value);
        vey::refptr<Translator> t = p->translator();
        ASSERT_TRUE(t);
        // The cast asks for the interface and not for a concrete class, as a caller that doesn't
        // know the kind would.
        auto* controller = qobject_cast<ExternalControllerTranslator*>(t.get());
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->valueKind(), c.kind);
        // Moves away from the starting value first, so the result below comes from the setValue
        // call. The default itself is not checked here.
        controller->setValueToDefault();
        controller->setValue(1.0f, 1, 0);
        EXPECT_FLOAT_EQ(controller->value(), c.afterFullSet);
    }
    // Time values have a separate interface; the second check makes sure that they are not also
    // offered as ordinary controls.
    auto time = map->findProperty("/Controller/Time");
    time->setState(StateValue::makeTime());
    EXPECT_TRUE(qobject_cast<ExternalTimeControllerTranslator*>(time->translator().get()));
    EXPECT_FALSE(qobject_cast<ExternalControllerTranslator*>(time->translator().get()));
}

} // namespace
