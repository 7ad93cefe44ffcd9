#include "gui/tests/SkinTestSupport.h"

#include "translators/TwoStateTranslator.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;

// The skin's complaints about the network views (a binding that reads a missing object, say):
// a DJ's screen shows nothing of them, so the test collects them.
QStringList* networkViewWarnings = nullptr;
QtMessageHandler previousHandler = nullptr;

void collectNetworkViewWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (networkViewWarnings && type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("/WifiSelect/")) || message.contains(QLatin1String("/Streaming/"))
            || message.contains(QLatin1String("Wifi")) || message.contains(QLatin1String("WiFi"))))
        networkViewWarnings->append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// Each row of the keyboard has its shift and backspace; only the row that shows them counts.
QQuickItem* findShown(QQuickItem* item, const QString& name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findShown(child, name))
            return found;
    return nullptr;
}

// Keys just made (a page switched) stand on one spot until their row lays them out; a finger
// taps them where they are drawn.
bool laidOut(QQuickItem* item)
{
    for (QQuickItem* sibling : item->parentItem()->childItems())
        if (sibling != item && sibling->isVisible() && sibling->width() > 0
            && qFuzzyCompare(sibling->x() + 1, item->x() + 1))
            return false;
    return true;
}

void tapShown(SkinHarness& skin, const QString& name)
{
    QQuickItem* item = findShown(skin.gui->rootObject(), name);
    ASSERT_NE(item, nullptr) << name.toStdString() << " is not on screen";
    ASSERT_TRUE(QTest::qWaitFor([item] { return laidOut(item); }, 3000)) << name.toStdString() << " is never laid out";
    const QPoint point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::touchEvent(skin.gui.get(), skin.touch).press(0, point, skin.gui.get());
    QTest::touchEvent(skin.gui.get(), skin.touch).release(0, point, skin.gui.get());
}

class SkinNetworkViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        networkViewWarnings = &warnings;
        previousHandler = qInstallMessageHandler(collectNetworkViewWarnings);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        networkViewWarnings = nullptr;
    }

    QString text(SkinHarness& skin, const char* name)
    {
        QQuickItem* item = skin.item(QLatin1String(name));
        return item ? item->property("text").toString() : QString();
    }
    // A finger's upward stroke over the preferences' page, until the item is inside it.
    void scrollIntoPage(SkinHarness& skin, const QString& name)
    {
        QQuickItem* page = skin.item(QStringLiteral("preferencesPage"));
        ASSERT_NE(page, nullptr);
        const QRectF pageRect = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
        for (int stroke = 0; stroke < 10; ++stroke) {
            QQuickItem* item = skin.item(name);
            ASSERT_NE(item, nullptr) << name.toStdString();
            const QRectF itemRect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (pageRect.contains(itemRect))
                return;
            const QPoint from = pageRect.center().toPoint() + QPoint(0, 150);
            QTest::touchEvent(skin.gui.get(), skin.touch).press(0, from, skin.gui.get());
            for (int step = 1; step <= 10; ++step) {
                QTest::qWait(16);
                QTest::touchEvent(skin.gui.get(), skin.touch).move(0, from - QPoint(0, 30 * step), skin.gui.get());
            }
            // Held still before the lift, so that the page stops where the finger left it.
            QTest::qWait(200);
            QTest::touchEvent(skin.gui.get(), skin.touch).release(0, from - QPoint(0, 300), skin.gui.get());
            ASSERT_TRUE(QTest::qWaitFor([page] { return !page->property("moving").toBool(); }, 3000));
        }
        FAIL() << name.toStdString() << " never came into the page";
    }

    QStringList warnings;
};

TEST_F(SkinNetworkViews, StreamingAndWifiOpenByTouchAndSayWhyNothingCanBeDoneYet)
{
    SkinHarness skin;
    skin.load();

    // The source menu, up at the start, lists the streaming services before the drives.
    ASSERT_TRUE(skin.visible(QStringLiteral("quickBrowserSourceMenu")));
    skin.tap(QStringLiteral("streamingSource"));
    EXPECT_FALSE(skin.visible(QStringLiteral("quickBrowserSourceMenu")));
    EXPECT_TRUE(skin.visible(QStringLiteral("streamingView")));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/GUI/ShowStreamingView")));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/GUI/HasOpenDialogs")));
    EXPECT_TRUE(skin.visible(QStringLiteral("streamingEmptyState")));
    EXPECT_EQ(text(skin, "streamingEmptyState"), QStringLiteral("No streaming service is available on this player"));
    EXPECT_TRUE(skin.visible(QStringLiteral("streamingAccountsEmpty")));
    skin.tap(QStringLiteral("closeStreaming"));
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingView")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/HasOpenDialogs")));
    // The bar's browser takes the view's place rather than open behind it.
    skin.tap(QStringLiteral("sourceButton"));
    skin.tap(QStringLiteral("streamingSource"));
    ASSERT_TRUE(skin.visible(QStringLiteral("streamingView")));
    skin.tap(QStringLiteral("browseButton"));
    EXPECT_TRUE(skin.visible(QStringLiteral("browseView")));
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingView")));
    skin.tap(QStringLiteral("browseButton"));

    // The Utility tab leads to both views; each one covers the preferences until it is closed.
    skin.tap(QStringLiteral("preferencesButton"));
    skin.tap(QStringLiteral("preferencesTabUtility"));
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(skin, QStringLiteral("wifiEntryButton")));
    EXPECT_EQ(skin.item(QStringLiteral("wifiEntry"))->property("detail").toString(), QStringLiteral("No Wi-Fi adapter"));
    skin.tap(QStringLiteral("wifiEntryButton"));
    EXPECT_TRUE(skin.visible(QStringLiteral("wifiSelect")));
    EXPECT_TRUE(skin.visible(QStringLiteral("wifiEmptyState")));
    EXPECT_EQ(text(skin, "wifiEmptyState"), QStringLiteral("No Wi-Fi adapter"));
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiList")));
    // Nothing to switch without an adapter.
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiSwitch")));
    skin.tap(QStringLiteral("closeWifiSelect"));
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiSelect")));
    EXPECT_TRUE(skin.visible(QStringLiteral("preferences")));

    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(skin, QStringLiteral("streamingEntryButton")));
    skin.tap(QStringLiteral("streamingEntryButton"));
    EXPECT_TRUE(skin.visible(QStringLiteral("streamingView")));
    EXPECT_EQ(text(skin, "streamingEmptyState"), QStringLiteral("No streaming service is available on this player"));

    // The player's close-all closes them with the rest.
    skin.tap(QStringLiteral("closeStreaming"));
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(skin, QStringLiteral("wifiEntryButton")));
    skin.tap(QStringLiteral("wifiEntryButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("wifiSelect")));
    translatorCast<ActionTriggerTranslator>(skin.map->findProperty(QStringLiteral("/GUI/CloseDialogs")))->trigger();
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiSelect")));
    EXPECT_FALSE(skin.visible(QStringLiteral("preferences")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/HasOpenDialogs")));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SkinNetworkViews, TheWifiPasswordIsTypedOnTheTouchKeyboardAndShownAsDots)
{
    SkinHarness skin;
    // The Wi-Fi controller's request for a passphrase, as it makes it.
    const QString request = QStringLiteral("/Client/Wifi/ShowWifiPasswordDialog");
    skin.map->createProperty(request.toUtf8(), StateValue::makeActionTriggerValue("", ""), true);
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiLogin")));

    skin.setOn(request, true);
    ASSERT_TRUE(skin.visible(QStringLiteral("wifiLogin")));
    QQuickItem* field = skin.item(QStringLiteral("wifiPasswordField"));
    ASSERT_NE(field, nullptr);
    // The keyboard comes up with the dialog, below it, and leaves the field in sight.
    ASSERT_TRUE(QTest::qWaitFor([&skin] { return skin.visible(QStringLiteral("keyboard")); }, 3000));
    const QRectF fieldRect = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
    QQuickItem* keyboard = skin.item(QStringLiteral("keyboard"));
    EXPECT_LT(fieldRect.bottom(), keyboard->mapToScene(QPointF(0, 0)).y());
    EXPECT_FALSE(skin.item(QStringLiteral("connectWifiLogin"))->isEnabled()) << "nothing typed yet";

    // A capital by shift, small letters, a digit, a sign from the symbols' page, and one wrong
    // key taken back.
    for (const char* key : {"keyboardShift", "keyboardKey_s", "keyboardKey_e", "keyboardKey_c", "keyboardKey_x",
                            "keyboardBackspace", "keyboardKey_7", "keyboardSymbols", "keyboardKey_!"})
        tapShown(skin, QLatin1String(key));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Sec7!"));
    const QString dot = field->property("passwordCharacter").toString();
    ASSERT_EQ(dot.size(), 1);
    EXPECT_EQ(field->property("displayText").toString(), QString(5, dot.at(0)));
    EXPECT_TRUE(skin.item(QStringLiteral("connectWifiLogin"))->isEnabled());

    // Cancelled, the request ends, the keyboard goes and the next request starts empty.
    skin.tap(QStringLiteral("cancelWifiLogin"));
    EXPECT_FALSE(skin.isOn(request));
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiLogin")));
    EXPECT_FALSE(skin.visible(QStringLiteral("keyboard")));
    skin.setOn(request, true);
    ASSERT_TRUE(skin.visible(QStringLiteral("wifiLogin")));
    EXPECT_EQ(field->property("text").toString(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&skin] { return skin.visible(QStringLiteral("keyboard")); }, 3000));

    // The keyboard's ENTER sends what was typed and ends the request.
    skin.tap(QStringLiteral("keyboardKey_a"));
    skin.tap(QStringLiteral("keyboardEnter"));
    EXPECT_FALSE(skin.isOn(request));
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiLogin")));
    EXPECT_FALSE(skin.visible(QStringLiteral("keyboard")));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
