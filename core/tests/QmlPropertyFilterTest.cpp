/*
 * Checks how QML items listen to state-tree properties and hold back writes to them. The tests
 * build an item from inline QML, store values through the map or the property, and compare what
 * was signalled with what the property ended up holding. Observer tests collect announced paths in
 * a list and filter tests count requests and acceptances in the fixture, so handlers have to be
 * connected before the stores they should see. The last two tests need no QML: one covers a filter
 * that a timer opens again, the other the packing of bits into hex text.
 */
#include "core/tests/QmlTestSupport.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/SimpleFilter.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/util/DisplayBits.h"

#include <QTimer>

#include <thread>

namespace {

using namespace statetreetest;
using namespace qm25test;

QString text(const vey::refptr<Property>& p)
{
    return StateValue::stringText(p->currentValue());
}

class QmlPropertyObserverTest : public QmlFixture
{
protected:
    std::unique_ptr<QmlPropertyObserver> makeObserver()
    {
        auto item = create<QmlPropertyObserver>("QmlPropertyObserver { stateMap: map }");
        // Connected before any path is set, so that announcements made during registration itself
        // also land in the list.
        QObject::connect(item.get(), &QmlPropertyObserver::propertyStateChanged,
                         [this](const QString& path) { heard.append(path); });
        return item;
    }
    void store(const char* path, const char* value)
    {
        // findProperty makes a property that is not there yet, so a store to a new path works
        // without preparation.
        map->findProperty(path)->setState(StateValue::makeString(value));
    }

    QStringList heard;
};

// Duplicates in the list are found without regard to case and the first spelling wins, while the
// map keeps "/A" and "/a" as two properties. The store to "/a" therefore lands in a property that
// nobody observes.
TEST_F(QmlPropertyObserverTest, ObservesEachPathOnceIgnoringCase)
{
    auto item = makeObserver();
    item->setPaths({QStringLiteral("/A"), QStringLiteral("/a"), QStringLiteral("/B")});
    EXPECT_EQ(item->paths(), (QStringList{QStringLiteral("/A"), QStringLiteral("/B")}));
    EXPECT_TRUE(map->hasProperty(QByteArray("/A"))); // created empty, nothing heard yet
    EXPECT_FALSE(map->hasProperty(QByteArray("/a")));
    EXPECT_TRUE(heard.isEmpty());

    store("/A", "1");
    store("/a", "ignored");
    store("/B", "2");
    EXPECT_EQ(heard, (QStringList{QStringLiteral("/A"), QStringLiteral("/B")}));

    heard.clear();
    // "/B" already holds a value, but staying in the list does not announce it again: the one
    // entry expected below comes from the store of 4. "/A" has left the list, so the store of 3 is
    // not heard.
    item->setPaths({QStringLiteral("/B")});
    store("/A", "3");
    store("/B", "4");
    EXPECT_EQ(heard, QStringList{QStringLiteral("/B")});
}

TEST_F(QmlPropertyObserverTest, ATypedPathIsHeardAtOnceAndDisabledItemsAreSilent)
{
    store("/Engine/Deck1/Title", "x");
    auto item = makeObserver();
    item->setPaths({QStringLiteral("/Engine/Deck1/Title")});
    EXPECT_EQ(heard, QStringList{QStringLiteral("/Engine/Deck1/Title")});

    heard.clear();
    item->setEnabled(false);
    store("/Engine/Deck1/Title", "y");
    EXPECT_TRUE(heard.isEmpty());
    // What was stored while disabled is not made up for later: "y" stays unheard, and the one
    // entry counted below belongs to "z".
    item->setEnabled(true); // still registered
    store("/Engine/Deck1/Title", "z");
    EXPECT_EQ(heard.size(), 1);
}

TEST_F(QmlPropertyObserverTest, PathsWrittenWithoutAMapAreObservedOnTheNextWrite)
{
    auto item = create<QmlPropertyObserver>("QmlPropertyObserver {}");
    QObject::connect(item.get(), &QmlPropertyObserver::propertyStateChanged,
                     [this](const QString& path) { heard.append(path); });
    item->setPaths({QStringLiteral("/A")});
    EXPECT_FALSE(map->hasProperty(QByteArray("/A")));
    item->setStateMap(map.get());
    store("/A", "before"); // a new map alone observes nothing
    EXPECT_TRUE(heard.isEmpty());

    // "/A" was in the list before, but with no map at that time it could not be registered. "/B"
    // is still empty, so registering it announces nothing.
    item->setPaths({QStringLiteral("/A"), QStringLiteral("/B")});
    EXPECT_EQ(heard, QStringList{QStringLiteral("/A")}); // typed already: heard at registration
    store("/A", "after");
    EXPECT_EQ(heard.size(), 2);
}

// Replacing a list compares paths with case, unlike the search for duplicates within one list. If
// it ignored case, "/deck" would pass for the path already registered and the observation would
// stay on "/Deck".
TEST_F(QmlPropertyObserverTest, ACaseChangeMovesTheObservation)
{
    auto item = makeObserver();
    item->setPaths({QStringLiteral("/Deck")});
    item->setPaths({QStringLiteral("/deck")});
    store("/Deck", "old");
    store("/deck", "new");
    EXPECT_EQ(heard, QStringList{QStringLiteral("/deck")});
}

class QmlPropertyFilterTest : public QmlFixture
{
protected:
    void SetUp() override
    {
        property = map->findProperty("/Engine/Deck1/LoadToDeck");
        property->setState(StateValue::makeString("empty"));
        // The wrapper goes into the context before makeFilter is called, because the default QML
        // looks up loadProperty by name while the item is created.
        wrapper = std::make_unique<QObjProperty>(property, nullptr);
        engine.rootContext()->setContextProperty(QStringLiteral("loadProperty"), wrapper.get());
    }

    std::unique_ptr<QmlPropertyFilter>
    makeFilter(const char* qml = "QmlPropertyFilter { filterProperty: loadProperty }")
    {
        auto filter = create<QmlPropertyFilter>(qml);
        QObject::connect(filter.get(), &QmlPropertyFilter::userInputRequired, [this] { ++asked; });
        QObject::connect(filter.get(), &QmlPropertyFilter::changeAccepted, [this] { ++accepted; });
        return filter;
    }
    void request(const char* value)
    {
        // Writes by path through the map instead of calling the property directly; the filters on
        // the property apply to this route as well.
        map->setValue(QByteArray("/Engine/Deck1/LoadToDeck"), StateValue::makeString(value));
    }

    vey::refptr<Property> property;
    std::unique_ptr<QObjProperty> wrapper;
    int asked = 0;
    int accepted = 0;
};

TEST_F(QmlPropertyFilterTest, HoldsRequestsWhileActiveAndAppliesTheLastOnAccept)
{
    auto filter = makeFilter();
    ASSERT_TRUE(filter);
    // An inactive filter already sits on the property and is counted there, but lets stores
    // through.
    EXPECT_EQ(property->filterCount(), 1);
    request("passes");
    EXPECT_EQ(text(property), QStringLiteral("passes"));
    EXPECT_EQ(asked, 0);

    filter->setActive(true);
    int rejected = 0;
    // A held store is reported twice: the item asks for input, and the property's translator tells
    // that the state was rejected.
    QObject::connect(property->translator().get(), &Translator::stateRejected, [&] { ++rejected; });
    request("track 1");
    EXPECT_EQ(text(property), QStringLiteral("passes"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rejected, 1);
    request("track 2"); // replaces the held one
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(StateValue::stringText(filter->pendingValue()), QStringLiteral("track 2"));

    // The accepted value is stored while the filter is still active. It must pass without being
    // held again, which is why asked stays at 2 below.
    filter->acceptChange();
    EXPECT_EQ(text(property), QStringLiteral("track 2"));
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(asked, 2);

    // Still held: a second accept applies it again.
    property->setState(StateValue::makeString("elsewhere"));
    // The held "elsewhere" takes the place of "track 2", as any later request does, so the accept
    // at the end cannot bring "track 2" back.
    EXPECT_EQ(asked, 3); // that store was held too
    filter->setActive(false);
    property->setState(StateValue::makeString("elsewhere"));
    filter->setActive(true);
    filter->acceptChange();
    EXPECT_EQ(text(property), QStringLiteral("elsewhere"));
}

// Holding one kind of command only, the engine's own stores pass: only a press is a request.
TEST_F(QmlPropertyFilterTest, HoldingOneCommandLetsStoresPass)
{
    auto filter = makeFilter("QmlPropertyFilter { filterProperty: loadProperty; heldCommand: 1023 }");
    ASSERT_TRUE(filter);
    filter->setActive(true);
    // The filter is active, but with a heldCommand set it looks for that command alone. A plain
    // store is not a command, so it goes through and nobody is asked.
    request("track 1");
    EXPECT_EQ(text(property), QStringLiteral("track 1"));
    EXPECT_EQ(asked, 0);

    // Without it the same store is held.
    filter->setHeldCommand(0);
    request("track 2");
    EXPECT_EQ(text(property), QStringLiteral("track 1"));
    EXPECT_EQ(asked, 1);
}

// With nothing held, accepting still emits changeAccepted but stores nothing, so the value from
// SetUp remains.
TEST_F(QmlPropertyFilterTest, AcceptWithoutRequestOnlyAnnounces)
{
    auto filter = makeFilter();
    filter->setActive(true);
    filter->acceptChange();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(text(property), QStringLiteral("empty"));
}

// A function isActive declared in the QML item overrules the active property for stores made on
// the item's own thread. Here active is true throughout the first part, and yet playing alone
// decides.
TEST_F(QmlPropertyFilterTest, ASkinsIsActiveDecides)
{
    auto filter = makeFilter(R"(
QmlPropertyFilter {
    property bool playing: false
    filterProperty: loadProperty; active: true
    function isActive() { return playing }
})");
    ASSERT_TRUE(filter);
    request("while stopped");
    EXPECT_EQ(text(property), QStringLiteral("while stopped"));
    EXPECT_EQ(asked, 0);

    filter->setProperty("playing", true);
    request("while playing");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(text(property), QStringLiteral("while stopped"));

    // From another thread QML cannot be asked: active decides.
    filter->setProperty("playing", false);
    // isActive would return false here and let the store pass, so the request being held shows
    // that active was used instead. The handler has no context object and runs on the storing
    // thread; join makes sure it is done before asked is read.
    std::thread([this] { request("from a controller"); }).join();
    EXPECT_EQ(asked, 2);
    filter->setActive(false);
    std::thread([this] { request("from a controller"); }).join();
    EXPECT_EQ(text(property), QStringLiteral("from a controller"));
}

// Running an accepted command ends in a store to the same property, which meets the same filter.
// The filter has to treat the two as one request, or the user would be asked again for what was
// just accepted.
TEST_F(QmlPropertyFilterTest, AnAcceptedCommandIsAskedForOnce)
{
    auto list = map->findProperty("/Engine/Deck1/Children");
    // addChild belongs to the child list translator, which the property gets by holding a child
    // list, so the empty list is stored first.
    list->setState(StateValue::makeEmptyChildList());
    QObjProperty listWrapper(list, nullptr);
    auto filter = makeFilter("QmlPropertyFilter { active: true }");
    filter->setFilterProperty(&listWrapper);

    toChildListTranslator(list.get())->addChild(QStringLiteral("Sampler"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(filter->pendingKind(), int(Property::Filter::Command));
    EXPECT_TRUE(toChildListTranslator(list.get())->children().isEmpty());

    filter->acceptChange();
    EXPECT_EQ(asked, 1); // the store of the command's result is part of what was accepted
    EXPECT_EQ(toChildListTranslator(list.get())->children(), QStringList{QStringLiteral("Sampler")});
}

TEST_F(QmlPropertyFilterTest, MovingOrDestroyingTheItemTakesTheFilterAlong)
{
    auto filter = makeFilter();
    auto other = map->findProperty("/Engine/Deck2/LoadToDeck");
    other->setState(StateValue::makeString("x"));
    QObjProperty otherWrapper(other, nullptr);
    filter->setFilterProperty(&otherWrapper);
    EXPECT_EQ(property->filterCount(), 0);
    EXPECT_EQ(other->filterCount(), 1);
    // Destroying the item must take its filter off the property, or later stores would still be
    // put to it. The reset also ends the item before otherWrapper, which is declared later and
    // would otherwise die first.
    filter.reset();
    EXPECT_EQ(other->filterCount(), 0);
    other->setState(StateValue::makeString("free"));
    EXPECT_EQ(text(other), QStringLiteral("free"));
}

TEST_F(QmlPropertyFilterTest, SimpleFilterRefusesWhileActive)
{
    auto simple = create<QmlSimplePropertyFilter>("QmlSimplePropertyFilter { filterProperty: loadProperty }");
    ASSERT_TRUE(simple);
    // The filter refuses from the start, which does no harm as long as it is on no property.
    // Activating attaches it and deactivating takes it off.
    EXPECT_FALSE(simple->filter()->accepting());
    EXPECT_EQ(property->filterCount(), 0); // made unattached
    simple->setActive(true);
    request("refused");
    EXPECT_EQ(text(property), QStringLiteral("empty"));

    // A new filterProperty alone moves nothing; deactivating frees the property it is on.
    auto other = map->findProperty("/Engine/Deck2/LoadToDeck");
    QObjProperty otherWrapper(other, nullptr);
    simple->setFilterProperty(&otherWrapper);
    simple->setActive(false);
    EXPECT_EQ(property->filterCount(), 0);
    request("passes");
    EXPECT_EQ(text(property), QStringLiteral("passes"));

    // The property to attach to is looked up at activation, so this is the moment when the new
    // filterProperty takes effect.
    simple->setActive(true); // now on the new one
    EXPECT_EQ(other->filterCount(), 1);
    simple.reset();
    EXPECT_EQ(other->filterCount(), 0);
}

TEST(TimedSimpleFilter, TheTimerRestoresTheFlag)
{
    auto map = makeMap();
    auto speed = map->findProperty("/Engine/Deck1/Speed");
    speed->setState(StateValue::makeString("0"));
    auto filter = vey::makeRefcounted<TimedSimpleFilter>();
    speed->addFilter(filter.get());
    int resets = 0;
    QObject::connect(filter.get(), &TimedSimpleFilter::reset, [&] { ++resets; });

    filter->setAccepting(false);
    filter->timer()->start(5);
    // No events are processed between starting the timer and this store, so the timer cannot fire
    // in between, however slow the machine is.
    speed->setState(StateValue::makeString("held"));
    EXPECT_EQ(StateValue::stringText(speed->currentValue()), QStringLiteral("0"));
    ASSERT_TRUE(waitUntil([&] { return resets == 1; }));
    EXPECT_TRUE(filter->accepting());
    speed->setState(StateValue::makeString("free"));
    EXPECT_EQ(StateValue::stringText(speed->currentValue()), QStringLiteral("free"));

    EXPECT_TRUE(filter->detach());
    // detach tells whether it took the filter off a property; the second call finds it on none.
    EXPECT_FALSE(filter->detach());
    EXPECT_EQ(speed->filterCount(), 0);
}

// Bits are placed by their shift. The ones at shifts 6 and 0 give 0x40 and 0x01, so the seventh
// call appends "41" and sets accumulator and counter back to zero for the next byte.
TEST(PackDisplayBit, SevenBitsMakeOneHexByte)
{
    QString text;
    uint8_t accumulator = 0;
    uint8_t counter = 0;
    const int bits[] = {1, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 7; ++i)
        packDisplayBit(bits[i], accumulator, text, counter, 6 - i);
    EXPECT_EQ(text, QStringLiteral("41"));
    EXPECT_EQ(accumulator, 0);
    EXPECT_EQ(counter, 0);

    // Shifts from 32 on add nothing; a byte is still written every seventh bit.
    for (int i = 0; i < 7; ++i)
        packDisplayBit(1, accumulator, text, counter, i == 0 ? 40 : 0);
    // The bit at shift 40 is dropped and the six at shift 0 fall on the same place, so the byte is
    // 01 and not 06. It is written with its leading zero behind the "41" already there.
    EXPECT_EQ(text, QStringLiteral("4101"));
}

} // namespace
