// A cursor shared by QML and the state tree: clamping, the range, and the two properties.
#include "gui/tests/GuiTestSupport.h"

#include "gui/views/StateMapPropertyNavigation.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A cursor over a map of its own. The cursor is the last member, so it is destroyed first, while
// the two properties and the map it works on still exist.
struct Navigation
{
    explicit Navigation(int minimum = 0, int index = 0, int maximum = 4, int stored = 0)
    {
        // The property starts with a range far wider than the cursor's, so a stored value such as
        // 9 reaches the cursor unclamped and the clamping seen in the tests is the cursor's own.
        indexProperty = map->createProperty(QByteArray("/GUI/Views/BrowserSource/Index"),
                                            StateValue::makeInteger(-16777216, 16777216), true);
        // Written before the cursor is made, because the constructor takes its starting index from
        // the property.
        translatorCast<IntegerTranslator>(indexProperty)->setUnnormalized(stored);
        selectProperty = map->createProperty(QByteArray("/GUI/Views/BrowserSource/Select"),
                                             StateValue::makeEmptyActionTrigger(), true);
        cursor = std::make_unique<StateMapPropertyNavigation>(minimum, index, maximum, indexProperty,
                                                              selectProperty);
    }
    // Reads the property and not the cursor, so a test can tell whether both sides hold the same
    // index.
    int stored() const { return translatorCast<IntegerTranslator>(indexProperty)->getUnnormalized(); }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<Property> indexProperty;
    vey::refptr<Property> selectProperty;
    std::unique_ptr<StateMapPropertyNavigation> cursor;
};

TEST(Navigation, MovesInsideItsRangeAndWritesEveryMoveToTheProperty)
{
    // Starts at the maximum with the same value stored, so construction has nothing to correct and
    // next() has nowhere to go.
    Navigation nav(0, 4, 4, 4);
    QSignalSpy moved(nav.cursor.get(), &NavigationInterface::indexChanged);
    nav.cursor->next();
    EXPECT_EQ(moved.count(), 0) << "no wrap-around at the maximum";
    nav.cursor->previous();
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 3);
    EXPECT_EQ(nav.stored(), 3);

    const struct
    {
        // 10 is cut to the maximum 4, -3 is raised to the minimum 0, and 2 lies inside the range
        // and is kept.
        int wanted, expected;
    } clamps[] = {{10, 4}, {-3, 0}, {2, 2}};
    for (const auto& c : clamps) {
        nav.cursor->setIndex(c.wanted);
        EXPECT_EQ(nav.cursor->index(), c.expected) << c.wanted;
        EXPECT_EQ(nav.stored(), c.expected) << c.wanted;
    }

    // A script writing the property moves the cursor once; the echo ends there.
    moved.clear();
    // The value differs from the 2 left by the last clamp, so it counts as a change. A cursor that
    // wrote it back and signalled again would give a count of two.
    translatorCast<IntegerTranslator>(nav.indexProperty)->setUnnormalized(3);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(nav.cursor->index(), 3);
}

TEST(Navigation, ARangeChangeClampsTheIndexBeforeItIsAnnounced)
{
    Navigation nav(0, 4, 4, 4);
    // One list shared by the three handlers records the order across different signals, which
    // separate spies would not show.
    QStringList order;
    QObject::connect(nav.cursor.get(), &NavigationInterface::indexChanged,
                     [&](int i) { order << QStringLiteral("index %1").arg(i); });
    QObject::connect(nav.cursor.get(), &NavigationInterface::rangeChanged,
                     [&](int a, int b) { order << QStringLiteral("range %1 %2").arg(a).arg(b); });
    QObject::connect(nav.cursor.get(), &NavigationInterface::maximumIndexChanged,
                     [&](int m) { order << QStringLiteral("maximum %1").arg(m); });
    // The index 4 falls outside 0 to 2 and is moved to 2 first, so a listener to rangeChanged
    // finds an index that already fits. Setting the same range again signals nothing.
    nav.cursor->setRange(0, 2);
    EXPECT_EQ(order, (QStringList{"index 2", "range 0 2", "maximum 2"}));
    order.clear();
    nav.cursor->setRange(0, 2);
    EXPECT_TRUE(order.isEmpty());
    // The range is passed on to the property as well, whose own maximum was 16777216 until now.
    EXPECT_EQ(translatorCast<IntegerTranslator>(nav.indexProperty)->maximum(), 2);
}

TEST(Navigation, ThePropertyValueWinsAtStartAndATriggerEntersOnce)
{
    // The constructor is given index 2 but the property holds 0, and the property wins.
    Navigation nav(0, 2, 4, 0);
    EXPECT_EQ(nav.cursor->index(), 0);
    EXPECT_EQ(nav.stored(), 0);
    {
        // Here 9 is stored against a maximum of 4, so the cursor starts at 4 and also corrects the
        // property to 4.
        Navigation beyond(0, 2, 4, 9);
        EXPECT_EQ(beyond.cursor->index(), 4) << "the stored value, clamped to the range";
        EXPECT_EQ(beyond.stored(), 4);
    }

    QSignalSpy entered(nav.cursor.get(), &NavigationInterface::enter);
    translatorCast<TwoStateTranslator>(nav.selectProperty)->toggle(true);
    EXPECT_EQ(entered.count(), 1);
    // The trigger is already off again when toggle() returns, so the next toggle(true) is a change
    // once more.
    EXPECT_FALSE(translatorCast<TwoStateTranslator>(nav.selectProperty)->state());
}

TEST(Navigation, AMissingPropertyFailsTheConstruction)
{
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    const vey::refptr<Property> select =
        map->createProperty(QByteArray("/Select"), StateValue::makeEmptyActionTrigger(), true);
    // The lookup finds no property under this path. The second case below passes an existing
    // property whose translator is of the wrong kind, and both end in the same exception type.
    EXPECT_THROW(StateMapPropertyNavigation(0, 0, 4, map->findProperty("/Missing"), select),
                 std::runtime_error);
    EXPECT_THROW(StateMapPropertyNavigation(0, 0, 4, select, select), std::runtime_error)
        << "a trigger is no integer";
}

} // namespace
