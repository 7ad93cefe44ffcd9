/*
 * Checks how a property takes its type from the tag of a value, keeps that value and tells its
 * observers. An untyped property has no translator; the first value with a usable tag makes one,
 * and a value with another tag replaces it. The recording observer notes a t for a translator and
 * an s for a state, so the order of events can be compared as a short string. Later tests cover
 * filters, attributes, threads and a property that outlives its map.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>

namespace {

using namespace statetreetest;
using qm25test::MessageCapture;

// Refuses one mode whatever the value is, so a test can block stored values or commands
// separately.
struct FixedFilter : Property::Filter
{
    explicit FixedFilter(int refusedMode) : refusedMode(refusedMode) {}
    bool accept(int mode, const State&) override { return mode != refusedMode; }
    int refusedMode;
};

QString text(const vey::refptr<Property>& p)
{
    return StateValue::stringText(p->currentValue());
}

class PropertyTest : public ::testing::Test
{
protected:
    // The fixture is built anew for each test, so a path starts out untyped even if another test
    // has used it.
    vey::refptr<TesselStateMap> map = makeMap();
    vey::refptr<RecordingObserver> observer = vey::makeRefcounted<RecordingObserver>();
};

TEST_F(PropertyTest, FirstTypedValueFixesTheType)
{
    auto p = map->findProperty("/Client/Name");
    EXPECT_EQ(p->type(), State::NoValue);
    EXPECT_FALSE(p->translator());
    EXPECT_TRUE(p->currentValue().isEmpty());
    p->addObserver(observer.get());
    EXPECT_EQ(observer->kinds(), QString()); // nothing to tell yet

    // With force off, set gives an untyped property its type and value but reports the translator
    // alone; setState, in the next test, reports both t and s.
    p->set(StateValue::makeString("first"), false);
    EXPECT_EQ(p->type(), StateTag::String);
    EXPECT_TRUE(translatorCast<StringTranslator>(p));
    EXPECT_EQ(text(p), QStringLiteral("first"));
    EXPECT_EQ(observer->kinds(), QStringLiteral("t"));

    // Same tag, force off: nothing at all.
    observer->clear();
    // The property already has this tag, so without force the call changes nothing and the text
    // stays "first".
    p->set(StateValue::makeString("second"), false);
    EXPECT_EQ(text(p), QStringLiteral("first"));
    EXPECT_EQ(observer->kinds(), QString());

    // Force on: stored and told again, also for an equal value.
    p->set(StateValue::makeString("first"), true);
    p->set(StateValue::makeString("first"), true);
    EXPECT_EQ(observer->kinds(), QStringLiteral("ss"));
}

TEST_F(PropertyTest, ObserversHearOfTheTranslatorBeforeTheValue)
{
    auto p = map->findProperty("/Node/Thing");
    p->addObserver(observer.get());
    p->addObserver(observer.get()); // one entry
    // The string makes the first translator and the child list, having another tag, a second one.
    // Each is reported before its value, which gives tsts although the observer was added twice.
    p->setState(StateValue::makeString("a"));
    p->setState(StateValue::makeEmptyChildList());
    const auto events = observer->events();
    ASSERT_EQ(observer->kinds(), QStringLiteral("tsts"));
    EXPECT_EQ(events[0].type, StateTag::String);
    EXPECT_EQ(events[2].type, StateTag::ChildList);
    EXPECT_TRUE(translatorCast<ChildListTranslator>(p));

    // A late observer learns translator and value at once.
    auto late = vey::makeRefcounted<RecordingObserver>();
    // The property is already typed, so adding an observer reports the current translator and
    // value within this call.
    p->addObserver(late.get());
    EXPECT_EQ(late->kinds(), QStringLiteral("ts"));

    p->removeObserver(observer.get());
    p->removeObserver(observer.get()); // not registered any more: nothing happens
    observer->clear();
    late->clear();
    p->setState(StateValue::makeEmptyChildList());
    EXPECT_EQ(observer->kinds(), QString());
    EXPECT_EQ(late->kinds(), QStringLiteral("s"));
}

TEST_F(PropertyTest, AnObserverThatEndedIsSkipped)
{
    auto p = map->findProperty("/Skip");
    {
        auto shortLived = vey::makeRefcounted<RecordingObserver>();
        // The test's reference ends with this block, and the observer is never removed from the
        // property, so the value set below meets an entry whose observer has ended.
        p->addObserver(shortLived.get());
    }
    p->addObserver(observer.get());
    p->setState(StateValue::makeString("x"));
    EXPECT_EQ(observer->kinds(), QStringLiteral("ts"));
}

TEST_F(PropertyTest, ObserversMayChangeTheListWhileBeingTold)
{
    // Takes itself off the list from inside the callback, while the property is still telling it.
    struct SelfRemoving : RecordingObserver
    {
        void stateChanged(Property* p) override
        {
            RecordingObserver::stateChanged(p);
            p->removeObserver(this);
        }
    };
    auto p = map->findProperty("/Reentrant");
    p->setState(StateValue::makeString("x"));
    auto self = vey::makeRefcounted<SelfRemoving>();
    p->addObserver(self.get()); // told at once, and removes itself
    p->addObserver(observer.get());
    // The tag is unchanged, so this reports just an s. The observer still listed has ts from being
    // added and ends with tss; the one that removed itself stays at ts.
    p->setState(StateValue::makeString("y"));
    EXPECT_EQ(self->kinds(), QStringLiteral("ts"));
    EXPECT_EQ(observer->kinds(), QStringLiteral("tss"));
}

TEST_F(PropertyTest, FiltersRefuseValuesAndCommands)
{
    auto p = map->findProperty("/Filtered/children");
    p->setState(StateValue::makeEmptyChildList());
    auto list = translatorCast<ChildListTranslator>(p);
    int rejected = 0;
    QObject::connect(list.get(), &Translator::stateRejected, [&] { ++rejected; });
    list->addChild(QStringLiteral("before"));

    auto storeFilter = vey::makeRefcounted<FixedFilter>(Property::Filter::Store);
    p->addFilter(storeFilter.get());
    p->addFilter(storeFilter.get()); // listed once
    EXPECT_EQ(p->filterCount(), 1);
    EXPECT_EQ(storeFilter->attachedProperty(), p.get());
    p->addObserver(observer.get());
    // Adding the observer has just reported the current state; clearing it leaves only what
    // happens under the filter.
    observer->clear();

    // The store filter stops the whole value here and the added child below. Each refusal emits
    // stateRejected, which makes two, and the observer hears of neither.
    EXPECT_FALSE(p->setState(StateValue::makeEmptyChildList()));
    list->addChild(QStringLiteral("refused"));
    EXPECT_EQ(list->children(), QStringList{QStringLiteral("before")});
    EXPECT_EQ(rejected, 2);
    EXPECT_EQ(observer->kinds(), QString());

    // Detaching returns true when the filter was attached, and false the second time, when there
    // is nothing left to detach.
    EXPECT_TRUE(storeFilter->detach());
    EXPECT_FALSE(storeFilter->detach());
    EXPECT_EQ(p->filterCount(), 0);

    // A command filter stops changes such as addChild but not whole values: the count stays at 1
    // after the refused child, then drops to 0 when an empty list is set.
    auto commandFilter = vey::makeRefcounted<FixedFilter>(Property::Filter::Command);
    p->addFilter(commandFilter.get());
    list->addChild(QStringLiteral("refused too"));
    EXPECT_EQ(list->childCount(), 1);
    EXPECT_TRUE(p->setState(StateValue::makeEmptyChildList())); // whole values pass
    EXPECT_EQ(list->childCount(), 0);
    p->removeFilter(commandFilter.get());
    EXPECT_EQ(p->filterCount(), 0);
    list->addChild(QStringLiteral("after"));
    EXPECT_EQ(list->childCount(), 1);
}

TEST_F(PropertyTest, AttributeValuesChangeOnlyTheAttributeRecord)
{
    auto p = map->findProperty("/Attributes");
    p->setState(StateValue::makeString("v"));
    p->addObserver(observer.get());
    observer->clear();
    // Keeps the record as it is now, to compare once the writes below have been made.
    const State before = p->attributes();
    EXPECT_EQ(before.type, State::AttributeRecord);
    EXPECT_EQ(before.size, 12);

    uint8_t* b = nullptr;
    // The two flag bytes land at offsets 8 and 9 of the 12-byte record. The filter delta is added
    // to the 32-bit count at offset 0, so 0 plus 3 reads as 3.
    State flags = StateValue::allocate(State::AttributeFlags, 2, &b);
    b[0] = 1;
    b[1] = 0;
    EXPECT_TRUE(p->write(flags, false));
    int32_t delta = 3;
    State filters = StateValue::allocate(State::AttributeFilterDelta, 4, &b);
    std::memcpy(b, &delta, 4);
    EXPECT_TRUE(p->write(filters, false));

    const State after = p->attributes();
    EXPECT_EQ(after.data[8], 1);
    EXPECT_EQ(after.data[9], 0);
    EXPECT_EQ(after.readOr<int32_t>(0, -1), 3);
    // Copy-on-write: the record read before is unchanged.
    EXPECT_EQ(before.data[8], 0);
    EXPECT_EQ(before.readOr<int32_t>(0, -1), 0);
    EXPECT_EQ(observer->kinds(), QString());
    EXPECT_EQ(text(p), QStringLiteral("v"));

    // A delta from a peer that would overflow the count is dropped.
    delta = std::numeric_limits<int32_t>::max();
    filters = StateValue::allocate(State::AttributeFilterDelta, 4, &b);
    std::memcpy(b, &delta, 4);
    p->write(filters, false);
    EXPECT_EQ(p->attributes().readOr<int32_t>(0, -1), 3);
}

TEST_F(PropertyTest, WriteWithoutTranslatorHasNoEffect)
{
    auto p = map->findProperty("/Untyped");
    State command = StateValue::allocate(StateTag::ChildListRemove, 4);
    std::memset(command.data, 0, 4);
    // The tag belongs to a command on a child list, not to a value that could give the property
    // its type. With no translator to carry it out, the write returns false.
    EXPECT_FALSE(p->write(command, true));
    EXPECT_EQ(p->type(), State::NoValue);
}

TEST_F(PropertyTest, TagsWithoutClassLeaveThePropertyUntyped)
{
    // The capture must exist before the calls it checks. The logged signature tells the two ways
    // in apart: setState ends in notify, while set reports under its own name.
    MessageCapture log;
    auto p = map->findProperty("/NoClass");
    p->setState(StateValue::allocate(StateTag::NoTranslator, 4));
    EXPECT_EQ(p->type(), State::NoValue);
    EXPECT_TRUE(log.contains(QStringLiteral("virtual void Property::notify(const State&, int)")));
    EXPECT_TRUE(log.contains(QStringLiteral("no valid Translator found")));

    auto q = map->findProperty("/NoClass2");
    q->set(StateValue::allocate(28, 4), false);
    EXPECT_EQ(q->type(), State::NoValue);
    EXPECT_TRUE(log.contains(QStringLiteral("virtual void Property::set(const State&, bool)")));
}

TEST_F(PropertyTest, TranslatorsAreMadeOnlyOnTheIdleThread)
{
    MessageCapture log;
    auto p = map->findProperty("/Engine/Deck1/Name");
    auto typed = map->findProperty("/Engine/Deck1/Title");
    typed->setState(StateValue::makeString("old"));
    // The worker may store a value with a tag the property already has, but may not give an
    // untyped property its translator. So typed takes the new text, while p stays untyped and logs
    // one message.
    std::thread worker([&] {
        p->setState(StateValue::makeString("from worker"));
        typed->setState(StateValue::makeString("new")); // same tag: no translator to make
    });
    worker.join();
    EXPECT_EQ(p->type(), State::NoValue);
    EXPECT_EQ(
        log.count(QStringLiteral("The Property (/Engine/Deck1/Name) tries to create a new Translator in a "
                                 "different Thread than the idle Thread!!!")),
        1);
    EXPECT_EQ(text(typed), QStringLiteral("new"));

    // The refused attempt leaves the property usable: the same call from the test's own thread
    // gives it its type and value.
    p->setState(StateValue::makeString("from idle"));
    EXPECT_EQ(text(p), QStringLiteral("from idle"));
}

TEST_F(PropertyTest, AfterTheMapEndedValuesChangeButNobodyIsTold)
{
    auto p = map->findProperty("/Orphan");
    p->setState(StateValue::makeString("a"));
    p->addObserver(observer.get());
    observer->clear();
    // The test still holds the property, which outlives its map. From here on stateMap gives
    // nothing, and a new value is stored without the observer being told.
    map.reset();
    EXPECT_FALSE(p->stateMap());
    p->setState(StateValue::makeString("b"));
    EXPECT_EQ(text(p), QStringLiteral("b"));
    EXPECT_EQ(observer->kinds(), QString());
}

TEST_F(PropertyTest, TranslatorSignalsFollowTheMapsFlag)
{
    auto p = map->findProperty("/Signals");
    p->setState(StateValue::makeString("a"));
    auto t = translatorCast<StringTranslator>(p);
    int changed = 0;
    QObject::connect(t.get(), &Translator::stateChanged, [&] { ++changed; });
    p->setState(StateValue::makeString("b"));
    // The flag belongs to the map and silences the translator's signal. Of the three values, "a"
    // was set before the connection and "c" after the flag went off, so only "b" is counted.
    map->setEmitSignals(false);
    p->setState(StateValue::makeString("c"));
    EXPECT_EQ(changed, 1);
}

} // namespace
