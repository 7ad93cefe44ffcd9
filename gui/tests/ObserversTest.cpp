/*
 * Checks the helpers that connect state properties to C++ callbacks, and the row counter for item
 * models. An observer takes a property's translator, compares the value with the last one it saw
 * and calls back only on a difference, while a setter writes through the translator in the other
 * direction. The tests drive both over a fresh state map and cover null properties, foreign
 * translators, a value whose kind changes later and a write from another thread. A further test
 * collects several properties into one string list, and the last one counts the rows under a
 * single parent.
 */
#include "gui/tests/GuiTestSupport.h"

#include "gui/observers/PropertyObserver.h"
#include "gui/observers/StringListWriters.h"

#include "library/models/CountObserver.h"
#include "core/statetree/StringTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

using FlagObserver = PropertyObserver<TwoStateTranslator, bool, &TwoStateTranslator::state>;
using TextObserver =
    PropertyObserver<StringListTranslator, QString, &StringListTranslator::string, const QString&>;
using FlagSet = PropertySet<TwoStateTranslator, bool, &TwoStateTranslator::toggle>;

// GoogleTest makes a new fixture for each test, so the tests can reuse paths such as /Test/Flag
// without seeing each other's values.
class Observers : public ::testing::Test
{
protected:
    vey::refptr<Property> flag(const char* path, bool on = false)
    {
        return map->createProperty(QByteArray(path), StateValue::makeTwoState(on, false, "Off", "On", false),
                                   true);
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
};

TEST_F(Observers, CallBackOnlyOnRealChanges)
{
    vey::refptr<Property> property = flag("/Test/Flag");
    // Both passes share the property, so each has to leave it off again: the second expects false
    // as the value reported at construction.
    for (bool callNow : {false, true}) {
        std::vector<bool> calls;
        vey::refptr<FlagObserver> observer = vey::makeRefcounted<FlagObserver>(
            property, [&](bool on) { calls.push_back(on); }, callNow);
        // With callNow the callback has already run inside the constructor, with the current
        // value; without it the observer stays quiet until the first change.
        EXPECT_EQ(calls, callNow ? std::vector<bool>{false} : std::vector<bool>{});
        calls.clear();
        vey::refptr<FlagSet> setter = vey::makeRefcounted<FlagSet>(property);
        // Of these four steps only the first and the last change the value. The repeated set and
        // the bare notification must not reach the callback.
        setter->set(true);
        setter->set(true);
        property->notifyStateObservers();
        setter->set(false);
        EXPECT_EQ(calls, (std::vector<bool>{true, false})) << "callNow " << callNow;
        // A notification naming another property is not ours.
        observer->stateChanged(flag("/Test/Other", true).get());
        // The other flag is on while the observed one is off, so reading the wrong property would
        // have added a third call.
        EXPECT_EQ(calls.size(), 2u);
    }
}

TEST_F(Observers, ConstructionRefusesMissingPropertiesAndForeignTranslators)
{
    // Turns the outcome into text so that the cases can be compared by message. Only
    // std::runtime_error is caught; an exception of another type fails the test.
    auto message = [](auto make) -> std::string {
        try {
            make();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "no error";
    };
    vey::refptr<Property> text =
        map->createProperty(QByteArray("/Test/Text"), StateValue::makeString(QStringLiteral("x")), true);
    EXPECT_EQ(message([&] {
                  vey::makeRefcounted<FlagObserver>(
                      nullptr, [](bool) {}, false);
              }),
              "PropertyGet Property is null.");
    // The property exists but holds a plain string, which has no string list translator, so the
    // observer is refused at construction.
    EXPECT_EQ(message([&] {
                  vey::makeRefcounted<TextObserver>(
                      text, [](const QString&) {}, false);
              }),
              "PropertyGet Translator is null.");
    EXPECT_EQ(message([&] { vey::makeRefcounted<FlagSet>(nullptr); }), "PropertySet Property is null.");
    // Construction and set() share one lambda, so the test fixes the message but not which of the
    // two throws it.
    EXPECT_EQ(message([&] { vey::makeRefcounted<FlagSet>(text)->set(true); }),
              "PropertySet Translator is null.");
    // A derived translator is accepted: an action trigger is a two-state.
    vey::refptr<Property> trigger = map->createProperty(
        QByteArray("/Test/Trigger"), StateValue::makeActionTriggerValue("Idle", "Action"), true);
    EXPECT_EQ(message([&] {
                  vey::makeRefcounted<FlagObserver>(
                      trigger, [](bool) {}, false);
              }),
              "no error");
}

TEST_F(Observers, AValueOfAnotherKindIsIgnoredWithoutUnwindingTheWriter)
{
    vey::refptr<Property> property = flag("/Test/Flag", true);
    int calls = 0;
    vey::refptr<FlagObserver> observer = vey::makeRefcounted<FlagObserver>(
        property, [&](bool) { ++calls; }, false);
    // Installed before the writes so that the observer's report is captured.
    qm25test::MessageCapture log;
    // This replaces the flag with a text, so the observer no longer finds a two-state translator.
    // It must not throw here, because the exception would pass through setValue() to whoever wrote
    // the value.
    property->setValue(StateValue::makeString(QStringLiteral("now a text")), true);
    property->setValue(StateValue::makeString(QStringLiteral("still a text")), true);
    EXPECT_EQ(calls, 0);
    // Still true from the flag's starting value, since neither text could be read as a flag.
    EXPECT_TRUE(observer->lastValue()) << "the last value is kept";
    EXPECT_EQ(log.count(QStringLiteral("PropertyGet Translator is null.")), 1) << "reported once";
}

TEST_F(Observers, ChangesFromAnotherThreadReachTheContextThread)
{
    vey::refptr<Property> property = flag("/Test/Flag");
    QObject context;
    std::vector<Qt::HANDLE> threads;
    // The context object belongs to the test's thread, so a change made elsewhere is queued to
    // that thread instead of calling back on the writer's.
    vey::refptr<FlagObserver> observer = vey::makeRefcounted<FlagObserver>(
        property, [&](bool) { threads.push_back(QThread::currentThreadId()); }, false, &context);
    QThread* writer = QThread::create([&] { translatorCast<TwoStateTranslator>(property)->toggle(true); });
    writer->start();
    // The thread must have ended before it is deleted, and its lambda uses the local property by
    // reference. Waiting also means that the write is complete when the next check finds no call
    // yet.
    writer->wait();
    delete writer;
    EXPECT_TRUE(threads.empty()) << "delivered through the context's event loop";
    // The queued call is delivered only when this thread processes its events, so the condition
    // does that itself on each try.
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !threads.empty();
    }));
    // Comparing the whole vector checks both that there was exactly one call and that it ran on
    // this thread.
    EXPECT_EQ(threads, std::vector<Qt::HANDLE>{QThread::currentThreadId()});
}

TEST_F(Observers, StringListsAreRewrittenOnlyWhenTheSourcesDiffer)
{
    vey::refptr<Property> target =
        map->createProperty(QByteArray("/Test/Target"),
                            StateValue::fromQStringList({QStringLiteral("1"), QStringLiteral("2")}), true);
    // The flag between the two texts is neither a text nor a list and adds no entry, so the
    // sources give 1 and 2, just what the target already holds.
    const QList<vey::refptr<Property>> sources{
        map->createProperty(QByteArray("/Test/A"), StateValue::makeString(QStringLiteral("1")), true),
        flag("/Test/NeitherTextNorList"),
        map->createProperty(QByteArray("/Test/B"), StateValue::fromQStringList({QStringLiteral("2")}), true)};
    vey::refptr<statetreetest::RecordingObserver> recorder =
        vey::makeRefcounted<statetreetest::RecordingObserver>();
    target->addObserver(recorder.get());
    // Taken after the observer was added, so only events caused by the fill are compared.
    const size_t before = recorder->events().size();
    fillStringListFromProperties(sources, target);
    EXPECT_EQ(recorder->events().size(), before) << "equal entries are not written";

    // One differing source is enough to rewrite the target: it becomes 3 and 2, in the order of
    // the sources.
    translatorCast<StringTranslator>(sources[0])->setString(QStringLiteral("3"));
    fillStringListFromProperties(sources, target);
    EXPECT_EQ(translatorCast<StringListTranslator>(target)->entries(), (QStringList{"3", "2"}));
    // Unregistered while the recorder is still alive, as the target was given a plain pointer to
    // it.
    target->removeObserver(recorder.get());
}

TEST(CountObserverTest, CountsRowsOfItsOwnParentOnly)
{
    QStandardItemModel model;
    CountObserver top(&model, QModelIndex());
    QSignalSpy changes(&top, &CountObserver::countChanged);
    EXPECT_EQ(top.count(), 0);
    model.appendRow(new QStandardItem(QStringLiteral("folder")));
    EXPECT_EQ(top.count(), 1);
    // Watches the rows below the folder, while the first observer watches the top level, marked by
    // an invalid index.
    CountObserver inner(&model, model.index(0, 0));
    QSignalSpy innerChanges(&inner, &CountObserver::countChanged);
    model.item(0)->appendRow(new QStandardItem(QStringLiteral("child")));
    EXPECT_EQ(changes.count(), 1) << "rows under another parent are not counted";
    EXPECT_EQ(inner.count(), 1);
    EXPECT_EQ(innerChanges.count(), 1);
    // Removing the folder takes its child along, but for the top level it is one row less and so
    // one change, the second after the append.
    model.removeRow(0);
    EXPECT_EQ(top.count(), 0);
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
