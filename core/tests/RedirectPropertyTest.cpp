#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace statetreetest;
using namespace qm25test;

QString text(const vey::refptr<Property>& p)
{
    return StateValue::stringText(p->currentValue());
}

class RedirectPropertyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = map->findProperty("/Lib/A");
        a->setState(StateValue::makeString("a"));
        b = map->findProperty("/Lib/B");
        b->setState(StateValue::makeString("b"));
        redirect = map->redirectProperty(QByteArray("/GUI/Current"));
        redirect->addObserver(observer.get());
    }

    vey::refptr<TesselStateMap> map = makeMap();
    vey::refptr<RecordingObserver> observer = vey::makeRefcounted<RecordingObserver>();
    vey::refptr<Property> a, b;
    vey::refptr<RedirectProperty> redirect;
};

TEST(RedirectPropertyMap, ReplacesAPlainPropertyInTheIndex)
{
    auto map = makeMap();
    auto plain = map->findProperty("/GUI/Views/ShowMixer");
    plain->setState(StateValue::makeString("kept"));
    auto redirect = map->redirectProperty(QByteArray("/GUI/Views/ShowMixer"));
    EXPECT_NE(static_cast<Property*>(redirect.get()), plain.get());
    EXPECT_EQ(map->findProperty("/GUI/Views/ShowMixer").get(), static_cast<Property*>(redirect.get()));
    EXPECT_EQ(map->redirectProperty(QStringLiteral("/GUI/Views/ShowMixer")), redirect);
    // Whoever held the plain property still has it.
    EXPECT_EQ(text(plain), QStringLiteral("kept"));
}

TEST_F(RedirectPropertyTest, ReadsComeFromTheTargetAndWritesReachIt)
{
    EXPECT_EQ(redirect->type(), State::NoValue);
    EXPECT_EQ(redirect->path(), QStringLiteral("/GUI/Current"));

    redirect->setTarget(QByteArray("/Lib/A"));
    EXPECT_EQ(redirect->target(), a);
    EXPECT_EQ(redirect->type(), StateTag::String);
    EXPECT_EQ(redirect->path(), QStringLiteral("/Lib/A"));
    EXPECT_EQ(redirect->ownPath(), QStringLiteral("/GUI/Current"));
    // The observer hears of the target at registration and again for the switch.
    EXPECT_EQ(observer->kinds(), QStringLiteral("tsts"));

    vey::refptr<StringTranslator> translator =
        translatorAs<StringTranslator>(vey::refptr<Property>(redirect));
    ASSERT_TRUE(translator);
    EXPECT_EQ(translator->string(), QStringLiteral("a"));
    observer->clear();
    translator->setString(QStringLiteral("via redirect"));
    EXPECT_EQ(text(a), QStringLiteral("via redirect"));
    EXPECT_EQ(observer->kinds(), QStringLiteral("s"));

    // A store on the redirect itself goes into its own value, not the target's.
    redirect->setState(StateValue::makeString("own"));
    EXPECT_EQ(text(a), QStringLiteral("via redirect"));
    EXPECT_EQ(StateValue::stringText(redirect->currentValue()), QStringLiteral("own"));
    EXPECT_EQ(redirect->translator(), a->translator());
}

TEST_F(RedirectPropertyTest, SwitchingTellsObserversOnlyOfRealChanges)
{
    redirect->setTarget(QByteArray("/Lib/A"));
    observer->clear();
    redirect->setTarget(QByteArray("/Lib/A"));
    EXPECT_EQ(observer->kinds(), QString());

    redirect->setTarget(QByteArray("/Lib/B"));
    observer->clear();
    a->setState(StateValue::makeString("old target"));
    EXPECT_EQ(observer->kinds(), QString());
    b->setState(StateValue::makeString("new target"));
    EXPECT_EQ(observer->kinds(), QStringLiteral("s"));

    // Cleared: told with the redirect's own translator, none here.
    observer->clear();
    redirect->setTarget(QByteArray());
    EXPECT_FALSE(redirect->target());
    EXPECT_EQ(observer->kinds(), QStringLiteral("ts"));
    EXPECT_EQ(observer->events()[0].type, State::NoValue);
    EXPECT_FALSE(redirect->translator());
    b->setState(StateValue::makeString("gone"));
    EXPECT_EQ(observer->kinds(), QStringLiteral("ts"));
}

TEST_F(RedirectPropertyTest, AMissingTargetIsCreatedUntyped)
{
    redirect->setTarget(QByteArray("/Lib/Later"));
    ASSERT_TRUE(map->hasProperty(QByteArray("/Lib/Later")));
    EXPECT_EQ(observer->kinds(), QStringLiteral("ts"));
    EXPECT_EQ(observer->events()[0].type, State::NoValue);

    // Its first value arrives as a translator change.
    observer->clear();
    map->findProperty("/Lib/Later")->setState(StateValue::makeString("now"));
    EXPECT_EQ(observer->kinds(), QStringLiteral("ts"));
    EXPECT_EQ(redirect->type(), StateTag::String);
}

TEST_F(RedirectPropertyTest, TheTargetTranslatorSignalsOncePerStore)
{
    redirect->setTarget(QByteArray("/Lib/A"));
    int signalled = 0;
    QObject::connect(a->translator().get(), &Translator::stateChanged, [&] { ++signalled; });
    a->setState(StateValue::makeString("x"));
    EXPECT_EQ(signalled, 1);
}

TEST_F(RedirectPropertyTest, ATargetThatLeadsBackIsRefused)
{
    MessageCapture log;
    auto other = map->redirectProperty(QByteArray("/GUI/Other"));
    other->setTarget(QByteArray("/GUI/Current"));
    redirect->setTarget(QByteArray("/GUI/Current")); // itself
    redirect->setTarget(QByteArray("/GUI/Other"));   // through the other redirect
    EXPECT_FALSE(redirect->target());
    EXPECT_EQ(log.count(QStringLiteral("leads back to itself")), 2);
    EXPECT_EQ(other->type(), State::NoValue); // reads still end

    redirect->setTarget(QByteArray("/Lib/A"));
    EXPECT_EQ(other->type(), StateTag::String); // a chain of redirects is fine
    EXPECT_EQ(other->path(), QStringLiteral("/Lib/A"));
}

// An observer may switch the redirect again from its own callback.
struct SwitchingObserver : Property::Observer, vey::refcounted
{
    void translatorChanged(Property* p, Translator*) override
    {
        auto* redirect = dynamic_cast<RedirectProperty*>(p);
        if (redirect && redirect->path() == QStringLiteral("/Lib/A"))
            redirect->setTarget(QByteArray("/Lib/B"));
    }
};

TEST_F(RedirectPropertyTest, AnObserverMaySwitchAgainFromItsCallback)
{
    auto switcher = vey::makeRefcounted<SwitchingObserver>();
    redirect->addObserver(switcher.get());
    redirect->setTarget(QByteArray("/Lib/A"));
    EXPECT_EQ(redirect->target(), b);
}

TEST_F(RedirectPropertyTest, TargetSwitchesFromManyThreadsLeaveAConsistentRedirect)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                redirect->setTarget(QByteArray((i + t) % 2 ? "/Lib/A" : "/Lib/B"));
                (void)redirect->type();
                (void)redirect->path();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    const vey::refptr<Property> target = redirect->target();
    ASSERT_TRUE(target == a || target == b);
    // Only the current target is relayed.
    observer->clear();
    (target == a ? b : a)->setState(StateValue::makeString("other"));
    EXPECT_EQ(observer->kinds(), QString());
    target->setState(StateValue::makeString("current"));
    EXPECT_EQ(observer->kinds(), QStringLiteral("s"));
}

} // namespace
