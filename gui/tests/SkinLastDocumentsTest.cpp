// The deck's sync refusal, the eject view's panel and the platform's icons in the file browser,
// as a DJ meets them on the screen.
#include "gui/tests/SkinTestSupport.h"
#include "library/tests/LibraryNodeFixture.h"

#include "translators/StringListTranslator.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;

bool waitFor(const std::function<bool()>& condition)
{
    return qm25test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return condition();
        },
        std::chrono::seconds(10));
}

// The presses that reach the property: its trigger turned on.
struct Presses : Property::Observer, vey::refcounted
{
    void stateChanged(Property* property) override
    {
        const vey::refptr<TwoStateTranslator> trigger = translatorCast<TwoStateTranslator>(property);
        if (trigger && trigger->state())
            ++count;
    }
    int count = 0;
};

// A sync the engine would ignore (the deck has no tempo to give or take) is refused at the
// button and the deck's note says what it waits for; anything the engine would act on passes.
TEST(SkinSync, ASyncOnADeckWithoutATempoIsRefusedWithTheDecksNote)
{
    SkinHarness skin;
    for (int deck = 1; deck <= 2; ++deck) {
        const QString base = QStringLiteral("/Engine/Deck%1/Track/").arg(deck);
        skin.map->createProperty(
            (base + "AnalysisState").toUtf8(),
            StateValue::fromQStringListWithIndex(
                0, 0, {"No Track", "Analyzing", "Analyzed", "No Analyzer", "Analysis Failed", "Not Analyzed"},
                false),
            true);
        skin.map->createProperty((base + "SongLoading").toUtf8(),
                                 StateValue::makeTwoStateValue("Pending", "Loading", false), true);
        skin.map->createProperty((base + "SongLoaded").toUtf8(),
                                 StateValue::makeTwoStateValue("No Song", "Song Loaded", false), true);
        skin.map->createProperty((base + "SongAnalyzed").toUtf8(),
                                 StateValue::makeTwoStateValue("Not Analyzed", "Song Analyzed", false), true);
    }
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    const vey::refptr<Property> sync = skin.map->findProperty("/Engine/Deck1/Sync");
    ASSERT_TRUE(sync);
    const vey::refptr<Presses> presses = vey::makeRefcounted<Presses>();
    sync->addObserver(presses.get());
    const auto analysis =
        translatorCast<StringListTranslator>(skin.map->findProperty("/Engine/Deck1/Track/AnalysisState"));
    ASSERT_TRUE(analysis);

    struct Case
    {
        int analysisState;
        bool loading;
        bool analysed;
        const char* note; // empty: the request reaches the engine
    };
    const Case cases[] = {
        {0, false, false, "Deck 1 has no tempo yet: load a track"},
        {1, false, false, "Deck 1 has no tempo yet: its track is still being analysed"},
        // A track that is loading may already sync by the time the engine sees the request.
        {0, true, false, ""},
        // A deck that says its track is analysed keeps its request, whatever else it says.
        {1, false, true, ""},
        {2, false, true, ""},
        // Without an analysis the deck still syncs on what it has.
        {3, false, false, ""},
        {4, false, false, ""},
        {5, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "analysis " << c.analysisState << (c.loading ? " loading" : "")
                                        << (c.analysed ? " analysed" : ""));
        analysis->setCurrentIndex(c.analysisState);
        skin.setOn(QStringLiteral("/Engine/Deck1/Track/SongLoading"), c.loading);
        skin.setOn(QStringLiteral("/Engine/Deck1/Track/SongAnalyzed"), c.analysed);
        for (const char* name : {"syncRefusedHint1", "syncRefusedHint2"})
            skin.item(QLatin1String(name))->setProperty("shown", false);
        presses->count = 0;
        skin.tap(QStringLiteral("syncButton1"));
        QCoreApplication::processEvents();
        const bool refused = *c.note != 0;
        EXPECT_EQ(presses->count == 0, refused);
        EXPECT_EQ(skin.visible(QStringLiteral("syncRefusedHint1")), refused);
        EXPECT_FALSE(skin.visible(QStringLiteral("syncRefusedHint2"))) << "deck 2's note stays away";
        if (refused) {
            EXPECT_TRUE(skin.item(QStringLiteral("syncRefusedHint1"))
                            ->property("text")
                            .toString()
                            .startsWith(QLatin1String(c.note)));
            // Over deck 1's own half.
            EXPECT_LT(skin.centre(QStringLiteral("syncRefusedHint1")).x(), skin.gui->width() / 2);
        }
    }

    // Putting the trigger back to rest (the engine does, at a load) is no request to refuse.
    analysis->setCurrentIndex(0);
    skin.setOn(QStringLiteral("/Engine/Deck1/Track/SongAnalyzed"), false);
    skin.item(QStringLiteral("syncRefusedHint1"))->setProperty("shown", false);
    skin.setOn(QStringLiteral("/Engine/Deck1/Sync"), false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(skin.visible(QStringLiteral("syncRefusedHint1"))) << "a reset of deck 1's trigger";
    // Nor is the engine making the button editable as a track loads.
    const auto trigger = translatorCast<TwoStateTranslator>(sync);
    ASSERT_TRUE(trigger);
    trigger->setEditable(false);
    trigger->setEditable(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(skin.visible(QStringLiteral("syncRefusedHint1"))) << "deck 1's trigger made editable";

    // Deck 2 is refused on its own: deck 1's state says nothing of it.
    analysis->setCurrentIndex(2);
    skin.tap(QStringLiteral("syncButton2"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(skin.visible(QStringLiteral("syncRefusedHint2")));
    EXPECT_GT(skin.centre(QStringLiteral("syncRefusedHint2")).x(), skin.gui->width() / 2);
    sync->removeObserver(presses.get());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The skin over the player's library node, with its internal drive.
class WithLibrary : public testsupport::LibraryNodeTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    }
    void TearDown() override
    {
        skin.gui.reset();
        LibraryNodeTest::TearDown();
    }

    void openBrowser()
    {
        StateMap* map = skin.map.get();
        map->createProperty(QByteArray("/Configuration/LockDeckType"), StateValue::makeString("false"), true);
        map->createProperty(QByteArray("/Client/SupportedFileTypes"),
                            StateValue::fromQStringList({".mp3", ".wav"}), true);
        for (int deck = 1; deck <= 2; ++deck) {
            const QString engine = QStringLiteral("/Engine/Deck%1/").arg(deck);
            for (const char* text : {"LoadToDeck", "Track/TrackName"})
                map->createProperty(engine + QLatin1String(text), StateValue::makeStringValue(""), true);
            for (const char* flag :
                 {"PlayAfterDownload", "Downloading", "Track/Unload", "RejectedContentFlash"})
                map->createProperty(engine + QLatin1String(flag),
                                    StateValue::makeTwoStateValue("Off", "On", false), true);
        }
        buildLibraryNode(skin.map);
        TesselGUIServices services;
        services.librarianController = controller;
        services.jobController = jobs.get();
        skin.load(services);
        if (skin.visible(QStringLiteral("closeSourceMenu")))
            skin.tap(QStringLiteral("closeSourceMenu"));
        skin.tap(QStringLiteral("browseButton"));
    }

    // The entry of that name, once laid out.
    QQuickItem* entryNamed(const QString& fileName)
    {
        QQuickItem* found = nullptr;
        waitFor([&] {
            for (int i = 0; i < 50 && !found; ++i) {
                QQuickItem* entry = skin.item(QStringLiteral("fileEntry%1").arg(i));
                if (!entry)
                    break;
                if (entry->isVisible() && entry->property("fileName").toString() == fileName)
                    found = entry;
            }
            return found != nullptr;
        });
        return found;
    }

    SkinHarness skin{true};
};

class SkinEjectOverlay : public WithLibrary
{
};

// The file browser's folders and drives draw the platform's icon in the text colour.
class SkinScreensIcons : public WithLibrary
{
};

TEST_F(SkinScreensIcons, FoldersAndDrivesShowThePlatformsIconInTheTextColour)
{
    const QString internal = QString::fromStdString(media("internal"));
    ASSERT_TRUE(QDir().mkpath(internal + QStringLiteral("/Music")));
    openBrowser();
    skin.tap(QStringLiteral("filesButton"));
    QQuickItem* drive = entryNamed(QStringLiteral("Internal Storage"));
    ASSERT_NE(drive, nullptr);
    QQuickItem* icon = skin.item(drive->objectName() + QStringLiteral("Icon"));
    ASSERT_NE(icon, nullptr) << "the entry's icon is named after it";
    ASSERT_TRUE(waitFor([&] { return icon->isVisible(); }))
        << "the provider gives the drive's folder an icon";

    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "the pixels need the xcb platform (run under Xvfb)";
    QImage image;
    int tinted = 0;
    int coloured = 0;
    // The tint is drawn with the next frame.
    waitFor([&] {
        image = skin.gui->grabWindow().convertToFormat(QImage::Format_RGB32);
        const QString folder = qEnvironmentVariable("QM25_SKIN_SCREENSHOTS");
        if (!folder.isEmpty())
            image.save(QDir(folder).filePath(QStringLiteral("file-browser-icons.png")));
        const QRect area = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())).toRect();
        const QColor background(image.pixel(area.topLeft() - QPoint(4, 0)));
        tinted = 0;
        coloured = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel(image.pixel(x, y));
                if (pixel == background)
                    continue;
                // The dim text colour laid over the row's panel: a grey, never the icon's own blue.
                if (std::abs(pixel.red() - pixel.blue()) > 24 || std::abs(pixel.green() - pixel.blue()) > 24)
                    ++coloured;
                else
                    ++tinted;
            }
        return tinted > 40;
    });
    EXPECT_GT(tinted, 40) << "the icon is drawn";
    EXPECT_EQ(coloured, 0) << "every pixel of it in the text colour";
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The eject view's panel: its title and close button over the drives; the close button and a
// tap beside the panel put it away.
TEST_F(SkinEjectOverlay, TheEjectViewHasItsTitleAndCloseButtonAndATapBesideItClosesIt)
{
    openBrowser();
    const auto openEject = [&] {
        if (!skin.visible(QStringLiteral("browseView")))
            skin.tap(QStringLiteral("browseButton"));
        skin.tap(QStringLiteral("ejectButton"));
        QCoreApplication::processEvents();
    };
    openEject();
    ASSERT_TRUE(skin.visible(QStringLiteral("ejectDriveView")));
    QQuickItem* overlay = skin.item(QStringLiteral("ejectDriveOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->property("title").toString(), QStringLiteral("Eject a drive"));
    EXPECT_TRUE(skin.visible(QStringLiteral("noEjectableDrive")));
    // The close button is in the title line, above the drives.
    EXPECT_LT(skin.centre(QStringLiteral("closeEjectDrive")).y(),
              skin.centre(QStringLiteral("noEjectableDrive")).y());
    skin.tap(QStringLiteral("closeEjectDrive"));
    EXPECT_FALSE(skin.visible(QStringLiteral("ejectDriveView")));

    openEject();
    ASSERT_TRUE(skin.visible(QStringLiteral("ejectDriveView")));
    // A tap on the panel keeps it; a tap beside it closes it.
    skin.tap(QStringLiteral("noEjectableDrive"));
    EXPECT_TRUE(skin.visible(QStringLiteral("ejectDriveView")));
    QTest::touchEvent(skin.gui.get(), skin.touch).press(0, QPoint(20, 780), skin.gui.get());
    QTest::touchEvent(skin.gui.get(), skin.touch).release(0, QPoint(20, 780), skin.gui.get());
    EXPECT_FALSE(skin.visible(QStringLiteral("ejectDriveView")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

} // namespace
