/*
 * Tests the gig timer by writing to its properties and moving its clock by hand. Each test builds
 * a GigRig, puts a text into TimeValue and fires a trigger, then reads the properties back. Time
 * passes only when the test changes now, and a running countdown gets its new display from an
 * explicit call of tick.
 */
#include "core/tests/StateTreeTestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/root/GigTimerControl.h>

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

// A gig timer on a clock the test moves.
struct GigRig
{
    GigRig()
    {
        gig->setClock([this] { return now; });
    }
    ~GigRig() { gig->detach(false); }
    Property* at(const char* name)
    {
        return map->findProperty(QByteArray::fromStdString(gig->fullPath()) + "/" + name).get();
    }
    void fire(const char* name) { setOn(at(name), true); }
    QString display() { return text(at("TimeValue")); }

    // The translators exist before the control makes its properties.
    const bool translators = (registerMappingTranslators(), true);
    // Members are initialised in this order and build on each other: root needs map, and gig needs
    // both.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> root = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Engine", map);
    vey::refptr<GigTimerControl> gig = vey::makeRefcounted<GigTimerControl>(root.get(), map);
    // Milliseconds since the epoch. It is initialised after gig, which works because the clock is
    // installed only in the constructor's body.
    int64_t now = 1'700'000'000'000;
};

} // namespace

TEST(GigTimerControlTest, TypedTimesAreNormalisedWhileIdleOnly)
{
    GigRig rig;
    // A colon marks a time. Hours and minutes are padded, a part that is no number counts as 0,
    // seconds are dropped ("125:0:59" gives "125:00:00") and hours may exceed 24. Text without a
    // colon stays as typed.
    const std::pair<const char*, const char*> cases[] = {{"7:5", "07:05:00"},  {" 1 : 30 ", "01:30:00"},
                                                         {"x:12", "00:12:00"}, {"125:0:59", "125:00:00"},
                                                         {"15", "15"},         {"", ""}};
    for (const auto& [typed, shown] : cases) {
        setText(rig.at("TimeValue"), typed);
        EXPECT_EQ(rig.display(), shown) << typed;
    }
    setOn(rig.at("IsEditing"), true);
    setText(rig.at("TimeValue"), "7:5");
    EXPECT_EQ(rig.display(), "7:5");
}

TEST(GigTimerControlTest, ACountdownShowsTheTimeLeftThenTheTimeOverWhileFlashing)
{
    GigRig rig;
    // Nothing to count: the trigger returns to idle and nothing runs.
    for (const char* typed : {"00:00", "12", "x:y"}) {
        setText(rig.at("TimeValue"), typed);
        rig.fire("StartTimer");
        EXPECT_FALSE(isOn(rig.at("IsCounting"))) << typed;
        EXPECT_FALSE(isOn(rig.at("StartTimer")));
        EXPECT_FALSE(rig.gig->ticking());
    }

    setText(rig.at("TimeValue"), "1:30");
    rig.fire("StartTimer");
    EXPECT_TRUE(isOn(rig.at("IsCounting")));
    EXPECT_TRUE(rig.gig->ticking());
    // 1:30 is 90 minutes, or 5400 seconds.
    EXPECT_EQ(rig.gig->targetTime() - rig.now, 5400 * 1000);
    // 5,399,900 ms are left, and the display rounds down to whole seconds: 5399 s is 01:29:59.
    rig.now += 100;
    rig.gig->tick();
    EXPECT_EQ(rig.display(), "01:29:59");
    EXPECT_FALSE(isOn(rig.at("IsFlashing")));

    // Editing freezes the display; the countdown goes on.
    setOn(rig.at("IsEditing"), true);
    rig.now += 60'000;
    rig.gig->tick();
    EXPECT_EQ(rig.display(), "01:29:59");
    setOn(rig.at("IsEditing"), false);

    // Flashing is already on one second before the target, not only once the time is over.
    rig.now = rig.gig->targetTime() - 1000;
    rig.gig->tick();
    EXPECT_TRUE(isOn(rig.at("IsFlashing")));
    rig.now = rig.gig->targetTime() + 65'000;
    rig.gig->tick();
    EXPECT_EQ(rig.display(), "00:01:05");
    EXPECT_TRUE(isOn(rig.at("IsFlashing")));

    rig.fire("ResetTimer");
    EXPECT_FALSE(isOn(rig.at("IsCounting")));
    EXPECT_FALSE(isOn(rig.at("IsFlashing")));
    EXPECT_FALSE(isOn(rig.at("ResetTimer")));
    EXPECT_EQ(rig.display(), "00:00:00");
    EXPECT_FALSE(rig.gig->ticking());

    // A reset while idle leaves the text and the trigger.
    setText(rig.at("TimeValue"), "0:45");
    rig.fire("ResetTimer");
    EXPECT_TRUE(isOn(rig.at("ResetTimer")));
    EXPECT_EQ(rig.display(), "00:45:00");
}

TEST(GigTimerControlTest, CountingToATimeOfDayGoesToTheNextDayForAnEarlierTime)
{
    GigRig rig;
    // Twenty past ten in the morning, local time.
    const QDateTime morning(QDate(2026, 12, 18), QTime(10, 20, 0));
    rig.now = morning.toMSecsSinceEpoch();
    // With a 12-hour locale 9:20 can also mean the evening, 11 hours after 10:20. With a 24-hour
    // one it is the next morning, 23 hours away. The current minute itself, 10:20, gives 0 and not
    // a whole day.
    const bool twentyFour = QLocale().dateTimeFormat(QLocale::ShortFormat).contains(QLatin1Char('H'));
    struct Case
    {
        const char* typed;
        int64_t minutesToGo;
    };
    const Case cases[] = {
        {"11:05", 45},
        {"10:20", 0},
        {"10:50", 30},
        {"9:20", twentyFour ? 23 * 60 : 11 * 60},
    };
    for (const Case& c : cases) {
        setText(rig.at("TimeValue"), c.typed);
        rig.fire("EndTimer");
        EXPECT_TRUE(isOn(rig.at("IsCounting"))) << c.typed;
        EXPECT_FALSE(isOn(rig.at("EndTimer")));
        EXPECT_EQ(rig.gig->targetTime() - rig.now, c.minutesToGo * 60'000) << c.typed;
        // Back to idle, so that the next text is normalised and its trigger starts a new count.
        rig.fire("ResetTimer");
    }
}
