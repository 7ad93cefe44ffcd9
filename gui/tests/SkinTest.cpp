/*
 * Checks how a skin and its colour schemes are picked, listed and switched, with each test
 * building a TesselGUI or a bare TesselSkin over a fresh state map. The skins folder, the
 * remembered settings and the configuration are put in place before that object is built, since
 * the first assertions read what it made of them. After that the tests act as a user would: they
 * look up the list translators under /GUI/Skin, choose an index and read back the lists, the
 * settings and the QML source. The fixture tests use a temporary skins folder, the BuiltInSkin
 * ones the skins in the Qt resources.
 */
#include "gui/tests/GuiTestSupport.h"

#include "gui/application/TesselGUI.h"
#include "gui/skin/TesselScheme.h"
#include "gui/skin/TesselSkin.h"

#include "translators/ColorTranslator.h"
#include "translators/StringListTranslator.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// An operator's skins folder: "QM21" with the Default scheme only, "Common" with Default and
// Other; the settings name "Other" as the scheme.
class Skin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        addSkin("QM21", {"Default"});
        addSkin("Common", {"Default", "Other"});
        qputenv("TESSEL_GUI_SKINS_DIRECTORY", skins.path().toLocal8Bit());
        QSettings().setValue(QStringLiteral("Scheme"), QStringLiteral("Other"));
    }
    // Environment and settings outlive the fixture, so both are cleared here. "Skin" goes too,
    // though SetUp does not write it: test bodies set it, and choosing a skin stores it. A
    // leftover folder variable would also reach the BuiltInSkin tests.
    void TearDown() override
    {
        qunsetenv("TESSEL_GUI_SKINS_DIRECTORY");
        QSettings().remove(QStringLiteral("Scheme"));
        QSettings().remove(QStringLiteral("Skin"));
    }
    // Must return void because ASSERT_TRUE leaves by a plain return. That ends only this helper;
    // SetUp runs on, and GoogleTest then skips the test body. Each QFile closes as it goes out of
    // scope, so the contents are on disk before a skin is built.
    void addSkin(const QString& name, const QStringList& schemes)
    {
        QDir(skins.path()).mkpath(name + QStringLiteral("/Schemes"));
        QFile main(skins.filePath(name + QStringLiteral("/main.qml")));
        ASSERT_TRUE(main.open(QIODevice::WriteOnly));
        main.write("import QtQuick 2.12\nItem {}\n");
        for (const QString& scheme : schemes) {
            QFile file(
                skins.filePath(name + QStringLiteral("/Schemes/") + scheme + QStringLiteral(".scheme")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("/Scheme/ActionPanel/PadPalette/Color1 #ff112233\n");
        }
    }
    // Looks the path up afresh on each call, so a call made after a skin change reads what is at
    // the path then.
    vey::refptr<StringListTranslator> list(const char* path)
    {
        return translatorCast<StringListTranslator>(map->findProperty(QByteArray(path)));
    }

    QTemporaryDir skins;
    // Made with the fixture object, before SetUp runs; the skins folder is named in the
    // environment only afterwards, in time for the GUI or skin a test body builds.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
};

TEST_F(Skin, TheRunningGuiListsTheSchemesOfItsSkinAndTheSkinsItCanShow)
{
    guitest::setText(map.get(), "/Configuration/Skin", QStringLiteral("Common"));
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);

    const vey::refptr<StringListTranslator> schemes = list("/GUI/Skin/Scheme/Select");
    ASSERT_TRUE(schemes);
    EXPECT_EQ(schemes->entries(), (QStringList{"Default", "Other"}));
    // "Other", remembered by SetUp, is second in {Default, Other}, hence 1.
    EXPECT_EQ(schemes->currentIndex(), 1);
    const vey::refptr<StringListTranslator> select = list("/GUI/Skin/Select");
    ASSERT_TRUE(select);
    QStringList skinNames = select->entries();
    // Sorted because the order of the skins in the list is not part of what is tested.
    skinNames.sort();
    EXPECT_EQ(skinNames, (QStringList{"Common", "QM21"}));
    EXPECT_EQ(select->string(), QStringLiteral("Common")) << "the skin in use is marked";
    EXPECT_EQ(gui->skin()->skinDirectory().path(), skins.filePath(QStringLiteral("Common")));
}

TEST_F(Skin, AnotherChoiceIsRememberedReloadsTheSchemesAndIsAnnouncedOnce)
{
    QSettings().setValue(QStringLiteral("Skin"), QStringLiteral("QM21"));
    // A plain node named "GUI" serves as the parent, so the skin's properties appear under
    // /GUI/Skin without a window.
    vey::refptr<RefcountedStateNode> gui = vey::makeRefcounted<RefcountedStateNode>(nullptr, "GUI", map);
    vey::refptr<TesselSkin> skin = vey::makeRefcounted<TesselSkin>(gui.get(), map);
    EXPECT_EQ(skin->skinName(), QStringLiteral("QM21"));
    EXPECT_EQ(list("/GUI/Skin/Scheme/Select")->entries(), QStringList{"Default"});

    EXPECT_EQ(QSettings().value(QStringLiteral("Scheme")).toString(), QStringLiteral("Default"))
        << "the remembered scheme is not in this skin";
    // Building the skin has just replaced "Other" with "Default" in the settings. Putting "Other"
    // back shows that a change of skin reads the remembered scheme again: Common has it, so it
    // ends up selected instead of the first entry.
    QSettings().setValue(QStringLiteral("Scheme"), QStringLiteral("Other"));
    // Attached after construction, so it counts only signals caused by the choices below.
    QSignalSpy changed(skin.get(), &TesselSkin::skinChanged);
    const vey::refptr<StringListTranslator> select = list("/GUI/Skin/Select");
    select->setCurrentIndex(int(select->entries().indexOf(QStringLiteral("Common"))));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QSettings().value(QStringLiteral("Skin")).toString(), QStringLiteral("Common"));
    EXPECT_EQ(list("/GUI/Skin/Scheme/Select")->entries(), (QStringList{"Default", "Other"}));
    EXPECT_EQ(list("/GUI/Skin/Scheme/Select")->string(), QStringLiteral("Other"));

    select->setCurrentIndex(select->currentIndex());
    EXPECT_EQ(changed.count(), 1) << "the same skin again changes nothing";
}

TEST_F(Skin, TheGuiReloadsItsQmlWhenTheSkinChanges)
{
    QSettings().setValue(QStringLiteral("Skin"), QStringLiteral("QM21"));
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    gui->loadTesselUI();
    ASSERT_EQ(gui->source(), QUrl::fromLocalFile(skins.filePath(QStringLiteral("QM21/main.qml"))));

    const vey::refptr<StringListTranslator> select = list("/GUI/Skin/Select");
    select->setCurrentIndex(int(select->entries().indexOf(QStringLiteral("Common"))));
    const QUrl common = QUrl::fromLocalFile(skins.filePath(QStringLiteral("Common/main.qml")));
    // The source is polled, not compared at once, so the reload may come after the choice has
    // returned.
    EXPECT_TRUE(qm25test::waitUntil([&] { return gui->source() == common; }));
}

// The built-in folders Common and EmbeddedCommon are parts of skins, not skins; the skin shown
// in place of a remembered one that is gone is marked without being remembered.
TEST(BuiltInSkin, OnlyRealSkinsAreOfferedAndTheOneShownIsMarked)
{
    // Three cases with one outcome: a name that is not offered, a folder that is only a part of
    // skins, and the real skin. With "Common" remembered, for instance, QM21 is shown and marked
    // while the setting still reads "Common".
    for (const char* remembered : {"VEYDJ", "Common", "QM21"}) {
        SCOPED_TRACE(remembered);
        QSettings().setValue(QStringLiteral("Skin"), QString::fromLatin1(remembered));
        vey::refptr<TesselStateMap> map = statetreetest::makeMap();
        vey::refptr<RefcountedStateNode> gui = vey::makeRefcounted<RefcountedStateNode>(nullptr, "GUI", map);
        vey::refptr<TesselSkin> skin = vey::makeRefcounted<TesselSkin>(gui.get(), map);
        const vey::refptr<StringListTranslator> select =
            translatorCast<StringListTranslator>(map->findProperty("/GUI/Skin/Select"));
        ASSERT_TRUE(select);
        EXPECT_EQ(select->entries(), QStringList{"QM21"});
        EXPECT_EQ(select->string(), QStringLiteral("QM21"));
        EXPECT_EQ(skin->skinDirectory().path(), QStringLiteral(":/Skins/QM21"));
        EXPECT_EQ(QSettings().value(QStringLiteral("Skin")).toString(), QString::fromLatin1(remembered));
    }
    QSettings().remove(QStringLiteral("Skin"));
}

TEST(BuiltInSkin, StartsOnTheDefaultSchemeColours)
{
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    guitest::setText(map.get(), "/Configuration/Skin", QStringLiteral("QM21"));
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    EXPECT_EQ(translatorCast<StringListTranslator>(map->findProperty("/GUI/Skin/Scheme/Select"))->entries(),
              QStringList{"Default"});
    const auto colour =
        translatorAs<ColorTranslator>(map->findProperty("/Scheme/ActionPanel/PadPalette/Color1"));
    ASSERT_TRUE(colour);
    // Written as #AARRGGBB: opaque, red ea, green c5, blue 32. It differs from the #ff112233 in
    // the fixture's scheme files, so a match cannot come from those.
    EXPECT_EQ(colour->string(), QStringLiteral("#ffeac532"));
}

} // namespace
