/*
 * Checks how the skin named in /Configuration/Skin becomes a folder and then the URL of its
 * main.qml. A name without a loadable skin falls back to one that has main.qml and logs a message.
 * Built-in skins give qrc URLs, those under TESSEL_GUI_SKINS_DIRECTORY file URLs.
 */
#include "gui/tests/GuiTestSupport.h"

#include "gui/application/SkinDirectory.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(SkinDirectory, TheConfiguredSkinWinsAndAMissingOneFallsBackToALoadableSkin)
{
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    {
        qm25test::MessageCapture log;
        // The default "VEYDJ" is not built in: the first skin with a main.qml is taken.
        EXPECT_EQ(skinDirectory(map.get()).path(), QStringLiteral(":/Skins/QM21"));
        EXPECT_TRUE(log.contains(QStringLiteral("not found, using")));
    }
    {
        // A shared folder of the skins is no skin of its own.
        qm25test::MessageCapture log;
        // The capture above is a fresh one, so the message expected below must come from this
        // lookup and not from the first.
        guitest::setText(map.get(), "/Configuration/Skin", QStringLiteral("Common"));
        EXPECT_EQ(skinDirectory(map.get()).path(), QStringLiteral(":/Skins/QM21"));
        EXPECT_TRUE(log.contains(QStringLiteral("not found, using")));
    }
    guitest::setText(map.get(), "/Configuration/Skin", QStringLiteral("QM21"));
    EXPECT_EQ(mainQmlUrl(skinDirectory(map.get())), QUrl(QStringLiteral("qrc:/Skins/QM21/main.qml")));
    EXPECT_EQ(loadableSkins(), QStringList{"QM21"});
    EXPECT_EQ(mainQmlUrl(QDir(QStringLiteral(":/Skins/Common"))), QUrl()) << "a folder without main.qml";
}

TEST(SkinDirectory, AnOperatorsSkinFolderIsLoadedFromTheFileSystem)
{
    QTemporaryDir skins;
    QDir(skins.path()).mkpath(QStringLiteral("Mine"));
    // The file stays empty: the lookup needs main.qml to exist, and no QML is loaded here.
    QFile main(skins.filePath(QStringLiteral("Mine/main.qml")));
    ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    main.close();
    // Set after the ASSERT, whose early return would otherwise leave this process-wide variable to
    // later tests.
    qputenv("TESSEL_GUI_SKINS_DIRECTORY", skins.path().toLocal8Bit());
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    guitest::setText(map.get(), "/Configuration/Skin", QStringLiteral("Mine"));
    const QUrl url = mainQmlUrl(skinDirectory(map.get()));
    // Cleared once the URL is held, before the check.
    qunsetenv("TESSEL_GUI_SKINS_DIRECTORY");
    EXPECT_EQ(url, QUrl::fromLocalFile(skins.filePath(QStringLiteral("Mine/main.qml"))));
}

} // namespace
