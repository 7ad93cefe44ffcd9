// The skin's boot lock screen over a stand-in for the boot lock controller: it starts the
// controller's timers, shows its countdowns and hands it the holding finger.
#include "gui/tests/SkinTestSupport.h"

#include "gui/views/SplashScreenController.h"
#include "gui/views/ViewsController.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;

// Holds the values the lock screen's bindings read. The three properties share one notify signal,
// so a single emit refreshes them all.
class BootLockModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int millisecondsLeftUntilShutdown MEMBER shutdown NOTIFY changed)
    Q_PROPERTY(int millisecondsLeftUntilUnlock MEMBER unlock NOTIFY changed)
    Q_PROPERTY(bool isUnlocked MEMBER unlocked NOTIFY changed)

public:
    // Both values are stored before the signal goes out, so no binding sees a new one beside an
    // old one. Assigning the members directly would leave the screen unchanged.
    void set(int shutdownMs, int unlockMs)
    {
        shutdown = shutdownMs;
        unlock = unlockMs;
        emit changed();
    }

    int shutdown = 10000;
    int unlock = 2000;
    bool unlocked = false;

signals:
    void changed();
};

// Notes each call from QML by name and in order, so a test can compare the whole sequence and
// would also notice a call too many.
class BootLockController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModel CONSTANT)

public:
    // The model is a member, so the pointer stays the same for the controller's whole life, as
    // CONSTANT promises.
    QObject* viewModel() { return &model; }
    Q_INVOKABLE void unlockPressed() { calls << QStringLiteral("pressed"); }
    Q_INVOKABLE void unlockReleased() { calls << QStringLiteral("released"); }
    Q_INVOKABLE void activateTimers() { calls << QStringLiteral("activate"); }

    BootLockModel model;
    QStringList calls;
};

TEST(SkinBootLock, StartsTheTimersShowsTheCountdownsAndPassesTheHoldOn)
{
    SkinHarness skin;
    skin.load();
    QQmlComponent component(
        skin.gui->engine(),
        QUrl(QStringLiteral("qrc:/Skins/EmbeddedCommon/Items/SplashScreenWithAcknowledgement.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // Declared before the created item, so the item and its bindings are destroyed first.
    BootLockController controller;
    // Creation is split in two so that the controller is set before completeCreate runs the
    // completion handlers. The parent item set below is only the visual parent; the unique_ptr
    // keeps ownership.
    std::unique_ptr<QObject> created(component.beginCreate(skin.gui->rootContext()));
    auto* lock = qobject_cast<QQuickItem*>(created.get());
    ASSERT_NE(lock, nullptr);
    lock->setParentItem(skin.gui->rootObject());
    lock->setSize(QSizeF(1280, 800));
    lock->setZ(100);
    lock->setProperty("controller", QVariant::fromValue<QObject*>(&controller));
    component.completeCreate();
    EXPECT_EQ(controller.calls, QStringList{QStringLiteral("activate")});

    // The skin has a lock of its own (without a controller): look inside this one.
    QQuickItem* shutdown = skintest::findItem(lock, QStringLiteral("shutdownCountdown"));
    ASSERT_NE(shutdown, nullptr);
    EXPECT_EQ(shutdown->property("text").toString(), QStringLiteral("Switching off in 10 s"));
    // Whole seconds, rounded up: 7.3 s left still shows 8.
    controller.model.set(7300, 400);
    EXPECT_EQ(shutdown->property("text").toString(), QStringLiteral("Switching off in 8 s"));
    // 400 ms rounds up to 1, so the countdown does not show 0 while time is left.
    EXPECT_EQ(skintest::findItem(lock, QStringLiteral("unlockCountdown"))->property("text").toString(),
              QStringLiteral("Unlock in 1 s"));

    // Drops the earlier "activate", leaving only what the finger causes.
    controller.calls.clear();
    QQuickItem* button = skintest::findItem(lock, QStringLiteral("unlockButton"));
    ASSERT_NE(button, nullptr);
    // Touch points are given in window coordinates, so the button's middle is mapped out of its
    // own.
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    // The temporary sequence sends its event at the end of the statement, so press and release
    // arrive as two events.
    QTest::touchEvent(skin.gui.get(), skin.touch).press(0, centre, skin.gui.get());
    QTest::touchEvent(skin.gui.get(), skin.touch).release(0, centre, skin.gui.get());
    EXPECT_EQ(controller.calls, (QStringList{QStringLiteral("pressed"), QStringLiteral("released")}));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST(SkinBootLock, APlayerStartedOnBatteryStaysLockedUntilItsControllerUnlocksIt)
{
    SkinHarness skin;
    // The setting and the power status are given before the skin loads, so they are in place when
    // it is built.
    skin.setText("/Configuration/UnlockToBoot", QStringLiteral("true"));
    guitest::FakePowerStatus power;
    TesselGUIServices services;
    services.powerStatus = &power;
    skin.load(services);
    SplashScreenController* lock = skin.gui->viewsController()->bootLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->isActive()) << "the screen starts the countdowns when it is loaded";
    EXPECT_TRUE(skin.visible(QStringLiteral("bootLock")));
    EXPECT_EQ(skin.item(QStringLiteral("unlockCountdown"))->property("text").toString(),
              QStringLiteral("Unlock in 2 s"));

    // Locked: the decks take no touch.
    skin.press(QStringLiteral("playButton1"));
    // Lifts the finger again, so that the later tap starts as a fresh touch.
    skin.release(QStringLiteral("playButton1"));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Engine/Deck1/Play")));

    // Sets the unlocked state directly instead of holding the button for the 2 s.
    lock->viewModel()->setIsUnlocked(true);
    EXPECT_FALSE(skin.visible(QStringLiteral("bootLock")));
    // The same button now starts the deck, which shows that it was the lock that held back the
    // first touch.
    skin.tap(QStringLiteral("playButton1"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Engine/Deck1/Play")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

} // namespace

#include "SkinBootLockTest.moc"
