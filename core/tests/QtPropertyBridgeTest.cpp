/*
 * Checks three wrappers that present a state-tree property as a QObject: one shows the property's
 * own translator, one reads and writes its text as a color, and one lives on another thread with a
 * private translator. The first two are tested on a single thread, where a store has reached the
 * wrapper by the time setState returns. In the threaded tests the stores come from the test thread
 * while translators are installed on the wrapper's thread, so these tests wait for a condition
 * before they look. Work that belongs to that thread, such as deleting the wrapper, is sent there
 * and waited for.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/QObjColorProperty.h"
#include "core/statetree/QObjProperty.h"
#include "core/statetree/QThreadAwareProperty.h"
#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/thread/ThreadHop.h"

#include <QQmlEngine>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using namespace statetreetest;
using namespace qm25test;

// Runs the function on the object's thread and waits for it.
template <class F> void runOn(QObject* context, F f)
{
    // The caller is blocked until the function has run, which is why the lambdas passed in may
    // capture local variables by reference.
    runOnThreadOfAndWait(context, f);
}

class QObjPropertyTest : public ::testing::Test
{
protected:
    vey::refptr<TesselStateMap> map = makeMap();
};

TEST_F(QObjPropertyTest, FollowsTheTranslatorOfItsProperty)
{
    auto p = map->findProperty("/Client/Name");
    QObjProperty wrapper(p, nullptr);
    int changes = 0;
    // translatorChanged is overloaded, so the form without arguments has to be picked explicitly.
    QObject::connect(&wrapper, qOverload<>(&QObjProperty::translatorChanged), [&] { ++changes; });
    // The property exists but holds no value yet. Its type then reads NoValue and there is no
    // translator, because the translator follows from the type of the value.
    EXPECT_EQ(wrapper.translatorType(), State::NoValue);
    EXPECT_EQ(wrapper.translator(), nullptr);

    p->setState(StateValue::makeString("x"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(wrapper.translatorType(), StateTag::String);
    EXPECT_EQ(wrapper.translator(), p->translator().get());
    p->setState(StateValue::makeString("y")); // a value change alone
    EXPECT_EQ(changes, 1);
    p->setState(StateValue::makeEmptyChildList());
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(qobject_cast<ChildListTranslator*>(wrapper.translator()));

    EXPECT_EQ(wrapper.path(), QStringLiteral("/Client/Name"));
    EXPECT_EQ(wrapper.realPath(), QStringLiteral("/Client/Name"));
}

TEST_F(QObjPropertyTest, NoPropertyReadsEmpty)
{
    // A null property is accepted. The getters answer with -1, null or an empty path instead of
    // reaching through the pointer.
    QObjProperty wrapper(vey::refptr<Property>(), nullptr);
    EXPECT_EQ(wrapper.translatorType(), -1);
    EXPECT_EQ(wrapper.translator(), nullptr);
    EXPECT_TRUE(wrapper.path().isEmpty());
    EXPECT_TRUE(wrapper.realPath().isEmpty());
}

// The type was set before the wrapper existed, so no change signal will follow for it. The wrapper
// has to take up the translator when it is made.
TEST_F(QObjPropertyTest, MadeForATypedPropertyKnowsItsTranslatorAtOnce)
{
    auto p = map->findProperty("/Client/Name");
    p->setState(StateValue::makeString("x"));
    QObjProperty wrapper(p, nullptr);
    EXPECT_EQ(wrapper.translatorType(), StateTag::String);
}

TEST_F(QObjPropertyTest, ARedirectShowsBothPathsAndAnnouncesSwitches)
{
    map->findProperty("/Lib/A")->setState(StateValue::makeString("a"));
    auto redirect = map->redirectProperty(QByteArray("/GUI/Current"));
    QObjProperty wrapper(redirect, nullptr);
    int changes = 0;
    QObject::connect(&wrapper, qOverload<>(&QObjProperty::translatorChanged), [&] { ++changes; });
    // After this call path() follows the target while realPath() stays with the redirect, so
    // realPath() is the one to use for naming the place in the tree that was wrapped.
    redirect->setTarget(QByteArray("/Lib/A"));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(wrapper.path(), QStringLiteral("/Lib/A"));
    EXPECT_EQ(wrapper.realPath(), QStringLiteral("/GUI/Current"));
    EXPECT_EQ(wrapper.translatorType(), StateTag::String);
}

TEST_F(QObjPropertyTest, TranslatorsHandedToQmlStayWithTheProgram)
{
    auto p = map->findProperty("/Client/Name");
    p->setState(StateValue::makeString("x"));
    QObjProperty wrapper(p, nullptr);
    Translator* translator = wrapper.translator();
    ASSERT_TRUE(translator);
    // A method call from QML would otherwise give the translator to the JavaScript collector.
    EXPECT_EQ(QQmlEngine::objectOwnership(translator), QQmlEngine::CppOwnership);
}

// The store gives the property its first translator, which is exactly the change a living wrapper
// is told about. A registration left behind by the destroyed wrapper would be called here.
TEST_F(QObjPropertyTest, DestroyedWrapperIsNoLongerTold)
{
    auto p = map->findProperty("/Client/Name");
    auto wrapper = std::make_unique<QObjProperty>(p, nullptr);
    wrapper.reset();
    p->setState(StateValue::makeString("after")); // must not reach the dead wrapper
    EXPECT_EQ(p->type(), StateTag::String);
}

// A stored text and the channels expected from it, each from 0 to 255.
struct ColorCase
{
    const char* text;
    int red, green, blue, alpha;
};

// Eight digits are read with alpha last: "#FF000080" is red 255 and alpha 0x80, which is 128.
// QColor's own eight-digit form has alpha first, so handing it the text unchanged would swap the
// channels around.
TEST_F(QObjPropertyTest, ColorIsReadFromTheText)
{
    const ColorCase cases[] = {
        {"#FF000080", 255, 0, 0, 128}, // red, green, blue, alpha
        {"#00ff00ff", 0, 255, 0, 255},
        {"blue", 0, 0, 255, 255},
        {"#123456", 0x12, 0x34, 0x56, 255}, // any form Qt accepts
    };
    for (const ColorCase& c : cases) {
        // The text is part of the path, so each case has a property of its own and no value is
        // left over from the case before.
        auto p = map->findProperty(QByteArray("/GUI/Color/") + c.text);
        p->setState(StateValue::makeString(c.text));
        QObjColorProperty color(p, nullptr);
        EXPECT_EQ(color.red(), c.red) << c.text;
        EXPECT_EQ(color.green(), c.green) << c.text;
        EXPECT_EQ(color.blue(), c.blue) << c.text;
        EXPECT_EQ(color.alpha(), c.alpha) << c.text;
    }

    // Another type, or no value at all: red.
    auto list = map->findProperty("/GUI/NotAColor");
    list->setState(StateValue::makeEmptyChildList());
    EXPECT_EQ(QObjColorProperty(list, nullptr).getColor(), QColor(Qt::red));
    EXPECT_EQ(QObjColorProperty(map->findProperty("/GUI/Empty"), nullptr).getColor(), QColor(Qt::red));
}

TEST_F(QObjPropertyTest, ColorWritesAreStoredAsTextThatReadsBackTheSame)
{
    auto p = map->findProperty("/GUI/Color");
    p->setState(StateValue::makeString("#FF000080"));
    QObjColorProperty color(p, nullptr);
    int changes = 0;
    QObject::connect(&color, &QObjColorProperty::colorChanged, [&] { ++changes; });

    // One channel changes and the rest are written back as they were: 16 is 0x10, so "#FF000080"
    // becomes "#FF100080". Alpha 0x80 must survive the trip through text.
    color.setGreen(16);
    EXPECT_EQ(StateValue::stringText(p->currentValue()), QStringLiteral("#FF100080"));
    EXPECT_EQ(color.getColor(), QColor(255, 16, 0, 128));
    EXPECT_EQ(changes, 2); // the write, then the read-back

    color.setAlpha(255);
    EXPECT_EQ(StateValue::stringText(p->currentValue()), QStringLiteral("#FF1000FF"));
    EXPECT_EQ(color.alpha(), 255);

    color.setColor(QColor(1, 2, 3, 4));
    EXPECT_EQ(StateValue::stringText(p->currentValue()), QStringLiteral("#01020304"));
    EXPECT_EQ(color.getColor(), QColor(1, 2, 3, 4));

    // A value of 0 turns the color black whatever its hue was, but alpha is not part of that and
    // stays 4.
    color.setValue(0);
    EXPECT_EQ(color.value(), 0);
    EXPECT_EQ(color.alpha(), 4);

    // Starts again from a full red, because black has no hue to turn. Hue 120 then gives full
    // green, and saturation 0 at full value gives white, with alpha 128 kept in both steps.
    color.setColor(QColor(255, 0, 0, 128));
    color.setHue(120);
    EXPECT_EQ(color.getColor(), QColor(0, 255, 0, 128));
    color.setSaturation(0);
    EXPECT_EQ(color.getColor(), QColor(255, 255, 255, 128));

    // A store from elsewhere is read back and announced.
    changes = 0;
    // Just the read-back happens here, without a write by the wrapper, hence one signal and not
    // two.
    p->setState(StateValue::makeString("white"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(color.getColor(), QColor(Qt::white));
}

// Gives the tests a running thread and a plain object living on it. Through that object code can
// be sent to the thread even before a wrapper exists.
class ThreadAwareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        thread.setObjectName(QStringLiteral("Script"));
        thread.start();
        context = new QObject;
        context->moveToThread(&thread);
    }
    // The order matters. The wrapper is deleted by a call sent through context, so context goes
    // second, and both must be gone before quit, since the thread's event loop has to be running
    // to carry out the calls. A test that made no wrapper leaves the pointer null.
    void TearDown() override
    {
        if (wrapper)
            runOn(context, [this] { delete wrapper; });
        runOn(context, [this] { delete context; });
        thread.quit();
        thread.wait();
    }

    // The wrapper's translator, read on the wrapper's thread.
    Translator* translatorThere()
    {
        Translator* result = nullptr;
        runOn(context, [&] { result = wrapper->translator(); });
        return result;
    }

    vey::refptr<TesselStateMap> map = makeMap();
    QThread thread;
    QObject* context = nullptr;
    QThreadAwareProperty* wrapper = nullptr;
};

TEST_F(ThreadAwareTest, KeepsATranslatorOfItsOwnOnItsThread)
{
    auto p = map->findProperty("/Engine/Deck1/Title");
    p->setState(StateValue::makeString("first"));
    wrapper = QThreadAwareProperty::create(p, &thread);
    EXPECT_EQ(QQmlEngine::objectOwnership(wrapper), QQmlEngine::CppOwnership);
    // create returns before the private translator is installed, as that happens on the wrapper's
    // thread, so the test has to wait for it.
    ASSERT_TRUE(waitUntil([&] { return translatorThere() != nullptr; }));

    Translator* own = translatorThere();
    EXPECT_NE(own, p->translator().get());
    EXPECT_EQ(own->thread(), &thread);
    EXPECT_EQ(QQmlEngine::objectOwnership(own), QQmlEngine::CppOwnership);
    EXPECT_EQ(wrapper->translator(), nullptr); // asked here, on another thread
    EXPECT_EQ(wrapper->translatorType(), StateTag::String);
    EXPECT_EQ(wrapper->path(), QStringLiteral("/Engine/Deck1/Title"));

    // Values are mirrored, and the translator signals on the wrapper's thread.
    std::atomic<Qt::HANDLE> signalledOn{nullptr};
    // Passing own as the context object makes the handler run on own's thread. The handle is
    // written there and read here, which is why it is atomic.
    QObject::connect(own, &Translator::stateChanged, own, [&] { signalledOn = QThread::currentThreadId(); });
    p->setState(StateValue::makeString("second"));
    // The value is in the private translator as soon as setState returns, even seen from this
    // thread. Just the signal about it arrives later, so the signal needs a wait and the value
    // does not.
    EXPECT_EQ(static_cast<StringTranslator*>(own)->string(), QStringLiteral("second"));
    ASSERT_TRUE(waitUntil([&] { return signalledOn != nullptr; }));
    EXPECT_NE(signalledOn.load(), QThread::currentThreadId());

    // Writes through the private translator reach the property.
    runOn(context, [&] { static_cast<StringTranslator*>(own)->setString(QStringLiteral("from script")); });
    EXPECT_EQ(StateValue::stringText(p->currentValue()), QStringLiteral("from script"));
}

TEST_F(ThreadAwareTest, TypeChangesArriveInOrderAndValuesWaitForThem)
{
    auto p = map->findProperty("/Engine/Deck1/Thing");
    wrapper = QThreadAwareProperty::create(p, &thread);
    // Filled on the wrapper's thread; read here once the count says it is complete.
    QStringList installed;
    std::atomic<int> installedCount{0};
    // The handler runs on the wrapper's thread, where translator() gives an answer. It notes the
    // class name and, for a string, the text held at that moment, so the order and the first
    // values can be compared later.
    QObject::connect(wrapper, qOverload<>(&QThreadAwareProperty::translatorChanged), wrapper, [&] {
        Translator* t = wrapper->translator();
        QString entry = t ? QString::fromLatin1(t->metaObject()->className()) : QStringLiteral("none");
        if (auto* s = qobject_cast<StringTranslator*>(t))
            entry += QLatin1Char(':') + s->string();
        installed.append(entry);
        installedCount.fetch_add(1);
    });

    // Hold the wrapper's thread so that both changes are on their way at once.
    QSemaphore release;
    // Parks the wrapper's event loop in acquire, so that nothing queued for that thread is carried
    // out until release is called below.
    QMetaObject::invokeMethod(context, vey::handedOver([&] { release.acquire(); }), Qt::QueuedConnection);
    p->setState(StateValue::makeString("a"));
    p->setState(StateValue::makeString("b")); // not copied into the translator on its way
    // "a" brings a new type and with it a change to install; "b" has the same type, so no second
    // change is queued and the count stays at 1.
    EXPECT_EQ(wrapper->pendingChanges(), 1);
    p->setState(StateValue::makeEmptyChildList());
    EXPECT_EQ(wrapper->pendingChanges(), 2);
    release.release();

    // installedCount is raised after the entry has been appended, so a count of 2 means that both
    // entries are in the list.
    ASSERT_TRUE(waitUntil([&] { return wrapper->pendingChanges() == 0 && installedCount.load() == 2; }));
    runOn(context, [] {}); // the last handler has finished
    // The first translator still shows "a", the value that came with its type change. "b" was
    // stored while that translator was on its way and was not copied into it.
    EXPECT_EQ(installed,
              (QStringList{QStringLiteral("StringTranslator:a"), QStringLiteral("ChildListTranslator")}));

    // Mirroring resumes once the last change is installed.
    auto list = qobject_cast<ChildListTranslator*>(translatorThere());
    ASSERT_TRUE(list);
    p->setState(StateValue::makeChildList({QStringLiteral("Deck1")}));
    EXPECT_EQ(list->children(), QStringList{QStringLiteral("Deck1")});
}

TEST_F(ThreadAwareTest, ATypeWithoutTranslatorLeavesItWithout)
{
    auto p = map->findProperty("/Engine/Deck1/Thing");
    p->setState(StateValue::makeString("a"));
    wrapper = QThreadAwareProperty::create(p, &thread);
    ASSERT_TRUE(waitUntil([&] { return translatorThere() != nullptr; }));

    std::atomic<int> changes{0};
    // Connected once the first translator is in place, so the one change counted is the switch to
    // having none.
    QObject::connect(wrapper, qOverload<>(&QThreadAwareProperty::translatorChanged), wrapper,
                     [&] { ++changes; });
    MessageCapture log;
    uint8_t* bytes = nullptr;
    // allocate returns the state and hands out its four bytes through the pointer. They are filled
    // before the state is stored, after which others may read them.
    State untranslated = StateValue::allocate(StateTag::NoTranslator, 4, &bytes);
    std::memset(bytes, 0, 4);
    p->setState(untranslated);
    ASSERT_TRUE(waitUntil([&] { return changes.load() == 1; }));
    EXPECT_EQ(translatorThere(), nullptr);
    EXPECT_EQ(wrapper->pendingChanges(), 0);
}

TEST_F(ThreadAwareTest, ARedirectIsMirroredFromItsTarget)
{
    map->findProperty("/Lib/A")->setState(StateValue::makeString("target"));
    auto redirect = map->redirectProperty(QByteArray("/GUI/Current"));
    wrapper = QThreadAwareProperty::create(redirect, &thread);
    // The wrapper was made while the redirect had no target, so the translator waited for below
    // has to come from this switch.
    redirect->setTarget(QByteArray("/Lib/A"));
    ASSERT_TRUE(waitUntil([&] { return wrapper->pendingChanges() == 0 && translatorThere() != nullptr; }));
    auto* text = qobject_cast<StringTranslator*>(translatorThere());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), QStringLiteral("target"));
    // The private translator is tied to the target and not to the redirect, which is how a store
    // made directly to "/Lib/A" finds its way into it.
    EXPECT_EQ(text->stateProperty(), map->findProperty("/Lib/A"));

    map->findProperty("/Lib/A")->setState(StateValue::makeString("changed"));
    EXPECT_EQ(text->string(), QStringLiteral("changed"));
}

TEST_F(ThreadAwareTest, MadeWithoutPropertyItStaysUnbound)
{
    // The message is written by the constructor, so the capture has to be there first.
    MessageCapture log;
    QThreadAwareProperty unbound;
    EXPECT_TRUE(log.contains(QStringLiteral("FATAL ERROR!!!")));
    // Without a property this wrapper reports type 0, where QObjProperty reports -1, so a check
    // for "no property" cannot be shared between the two.
    EXPECT_EQ(unbound.translatorType(), 0);
    EXPECT_TRUE(unbound.path().isEmpty());
    EXPECT_EQ(unbound.translator(), nullptr);
}

// Wrappers are made and deleted while another thread keeps storing, so a store may be on its way
// to a wrapper at the moment it dies. There is no value to compare: the test passes if it runs to
// its end without a crash or a hang.
TEST_F(ThreadAwareTest, WrappersDieWhileOtherThreadsStore)
{
    auto p = map->findProperty("/Engine/Deck1/Busy");
    p->setState(StateValue::makeString("0"));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            // The translator is fetched anew in each round, and the reference keeps it alive while
            // setString runs.
            if (vey::refptr<StringTranslator> t = translatorCast<StringTranslator>(p))
                t->setString(QString::number(i));
        }
    });
    for (int i = 0; i < 50; ++i) {
        QThreadAwareProperty* w = QThreadAwareProperty::create(p, &thread);
        // Nothing waits for the translator after create, so the wrapper may be deleted with its
        // first change still on the way.
        runOn(context, [w] { delete w; });
    }
    // The writer uses p and stop by reference and has to end before they do. Destroying a
    // std::thread that was not joined would also terminate the program.
    stop.store(true);
    writer.join();
    SUCCEED();
}

} // namespace
