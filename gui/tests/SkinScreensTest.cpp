// Screens of the player's skin as pixels. They need a real X server with Mesa's software
// OpenGL (the offscreen platform grabs no pixels): the test command runs them under Xvfb.
#include "gui/tests/SkinTestSupport.h"

#include "core/statetree/StringTranslator.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;

class SkinScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "screenshots need the xcb platform (run under Xvfb)";
    }

    // The window as drawn now; kept as a PNG where QM25_SKIN_SCREENSHOTS names a folder.
    QImage grab(SkinHarness& skin, const char* name)
    {
        const QImage image = skin.gui->grabWindow().convertToFormat(QImage::Format_RGB32);
        const QString folder = qEnvironmentVariable("QM25_SKIN_SCREENSHOTS");
        if (!folder.isEmpty() && !image.isNull())
            image.save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
        return image;
    }

    // A point a few pixels inside the item's top left corner, clear of its label.
    static QPoint inside(SkinHarness& skin, const char* name)
    {
        QQuickItem* item = skin.item(QLatin1String(name));
        EXPECT_NE(item, nullptr) << name;
        return item ? item->mapToScene(QPointF(8, 8)).toPoint() : QPoint();
    }

    static bool uniform(const QImage& image)
    {
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                if (image.pixel(x, y) != first)
                    return false;
        return true;
    }

    static void expectColour(const QImage& image, QPoint at, const char* expected)
    {
        ASSERT_TRUE(image.rect().contains(at));
        EXPECT_EQ(QColor(image.pixel(at)).name(), QColor(QLatin1String(expected)).name())
            << "at " << at.x() << "," << at.y();
    }
};

TEST_F(SkinScreens, MainScreenLightsPlayInTheSchemeColourAndClosedDialogsLeaveItAsItWas)
{
    SkinHarness skin;
    skin.setText("/Scheme/ActionPanel/PadPalette/Color1", QStringLiteral("#eac532"));
    skin.setText("/Engine/Deck1/Track/SongName", QStringLiteral("Night Drive"));
    skin.setText("/Engine/Deck1/Track/ArtistName", QStringLiteral("The Loopers"));
    skin.setText("/Engine/Deck1/CurrentBPM", QStringLiteral("124.00"));
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), true);

    const QImage main = grab(skin, "main");
    ASSERT_FALSE(main.isNull());
    EXPECT_EQ(main.size(), QSize(1280, 800));
    EXPECT_FALSE(uniform(main));
    expectColour(main, inside(skin, "playButton1"), "#eac532");
    const QColor unlitPlay(main.pixel(inside(skin, "playButton2")));
    EXPECT_NE(unlitPlay.name(), QStringLiteral("#eac532"));
    // The deck panels are drawn where the browser will cover them.
    const QPoint deckArea = inside(skin, "deck2");
    const QRgb deckColour = main.pixel(deckArea);

    skin.tap(QStringLiteral("browseButton"));
    const QImage browse = grab(skin, "browse");
    ASSERT_FALSE(browse.isNull());
    EXPECT_NE(browse, main);
    EXPECT_NE(browse.pixel(deckArea), deckColour);
    expectColour(browse, inside(skin, "browseButton"), "#00a8b1");

    skin.tap(QStringLiteral("preferencesButton"));
    const QImage preferences = grab(skin, "preferences");
    EXPECT_NE(preferences, browse);
    // The pages open on the DJ's preferences: sync mode is "Beat", the lit choice.
    expectColour(preferences, inside(skin, "syncModePreferenceChoice1"), "#00a8b1");

    translatorCast<ActionTriggerTranslator>(skin.map->findProperty(QStringLiteral("/GUI/CloseDialogs")))
        ->trigger();
    const QImage closed = grab(skin, "closed");
    // The same screen, pixel for pixel; a text's antialiased edge may come out a level or two
    // apart once the glyph cache has grown with the dialogs' texts, which is no difference a DJ
    // can see and not what is asked here.
    ASSERT_EQ(closed.size(), main.size());
    int differing = 0;
    for (int y = 0; y < main.height(); ++y)
        for (int x = 0; x < main.width(); ++x) {
            const QRgb a = main.pixel(x, y), b = closed.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 16 || std::abs(qGreen(a) - qGreen(b)) > 16
                || std::abs(qBlue(a) - qBlue(b)) > 16)
                ++differing;
        }
    EXPECT_EQ(differing, 0) << "closing the dialogs did not bring back the main screen as it was";
}

TEST_F(SkinScreens, SourceMenuOpensOverTheDecksAndThePowerDialogDimsThem)
{
    SkinHarness skin;
    skin.load();
    const QImage withMenu = grab(skin, "source-menu");
    ASSERT_FALSE(withMenu.isNull());
    QQuickItem* menu = skin.item(QStringLiteral("quickBrowserSourceMenu"));
    ASSERT_NE(menu, nullptr);
    // The menu's frame is drawn in the selection colour.
    const QPoint frame = menu->mapToScene(QPointF(menu->width() / 2, 0.5)).toPoint();
    expectColour(withMenu, frame, "#00a8b1");

    skin.tap(QStringLiteral("closeSourceMenu"));
    const QImage main = grab(skin, "main-unlit");
    EXPECT_NE(main, withMenu);
    skin.tap(QStringLiteral("powerButton"));
    const QImage power = grab(skin, "power");
    // Outside the dialog the screen is the main screen, darker.
    const QPoint corner = inside(skin, "playButton1");
    EXPECT_LT(QColor(power.pixel(corner)).lightness(), QColor(main.pixel(corner)).lightness());
    expectColour(power, inside(skin, "confirmPowerOff"), "#ba2a41");
}

} // namespace
