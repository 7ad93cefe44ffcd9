/*
 * Runs TesselScheme over a temporary skin folder and checks both sides of it: the state properties
 * under /GUI/Skin/Scheme and the files in the skin's Schemes folder. A test writes a property,
 * such as Select, New or Delete, and the scheme node reacts by loading, writing or removing files
 * and by updating the colours under /Scheme. The name of the chosen scheme is remembered in
 * QSettings, which outlives a single test. The files and that setting must therefore be in place
 * before build() creates the node, and the setting is removed afterwards.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "gui/skin/TesselScheme.h"
#include "core/statetree/StateValue.h"
#include "translators/ColorTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A skin folder with "Default" (A, B) and "Other" (A, B, C) and the scheme node over it.
class Scheme : public ::testing::Test
{
protected:
    // Leaves the node unbuilt; each test calls build() itself once the files and the remembered
    // name exist.
    void SetUp() override
    {
        QDir(skin.path()).mkdir(QStringLiteral("Schemes"));
        write("Default", "/Scheme/A #ff000001\n/Scheme/B #ff000002\n");
        write("Other", "# Other\n/Scheme/A #11223344\n/Scheme/B red\n/Scheme/C #abcdef\n");
        QSettings().setValue(QStringLiteral("Scheme"), QStringLiteral("Other"));
    }
    // The node goes first, so that it is no longer there when the setting is removed. Without the
    // removal the next test would start with this one's remembered name.
    void TearDown() override
    {
        scheme.reset();
        QSettings().remove(QStringLiteral("Scheme"));
    }
    // Parents are made before children because each node is given a plain pointer to its parent;
    // the names add up to the path /GUI/Skin/Scheme.
    void build()
    {
        gui = vey::makeRefcounted<RefcountedStateNode>(nullptr, "GUI", map);
        skinNode = vey::makeRefcounted<RefcountedStateNode>(gui.get(), "Skin", map);
        scheme = vey::makeRefcounted<TesselScheme>(skinNode.get(), skin.path(), map);
    }
    QString file(const QString& name) const
    {
        return skin.filePath(QStringLiteral("Schemes/") + name + ".scheme");
    }
    // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on.
    void write(const QString& name, const QByteArray& text)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A file that cannot be opened gives "(missing)", so it can be told from an empty one.
    QByteArray read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    vey::refptr<Property> node(const char* name)
    {
        return map->findProperty(QByteArray("/GUI/Skin/Scheme/") + name);
    }
    vey::refptr<StringListTranslator> list(const char* path)
    {
        return translatorCast<StringListTranslator>(map->findProperty(QByteArray(path)));
    }
    QStringList names() { return list("/GUI/Skin/Scheme/Select")->entries(); }
    QString selected() { return list("/GUI/Skin/Scheme/Select")->string(); }
    // The name must already be listed, since indexOf gives -1 for an unknown one. The entries are
    // passed along unchanged and only the index moves.
    void select(const QString& name)
    {
        node("Select")->setState(StateValue::fromQStringListWithIndex(names().indexOf(name),
                                                                      names().indexOf(name), names(), false));
    }
    vey::refptr<TwoStateTranslator> action(const char* name)
    {
        return translatorCast<TwoStateTranslator>(node(name));
    }
    void setText(const char* name, const QString& text)
    {
        node(name)->setState(StateValue::makeString(text));
    }
    QString text(const char* name) { return StateValue::stringText(node(name)->currentValue()); }
    QString colour(const char* path)
    {
        const auto c = translatorAs<ColorTranslator>(map->findProperty(QByteArray(path)));
        return c ? c->string() : QStringLiteral("(none)");
    }

    QTemporaryDir skin;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    // Members are destroyed in reverse order, so the scheme goes before its parent nodes, and
    // those before the map and the folder.
    vey::refptr<RefcountedStateNode> gui, skinNode;
    vey::refptr<TesselScheme> scheme;
};

TEST_F(Scheme, StartsOnTheRememberedSchemeAndAppliesChangesToItsFile)
{
    build();
    EXPECT_EQ(names(), (QStringList{"Default", "Other"}));
    // The names are in alphabetical order, so the remembered "Other" is index 1, after "Default".
    EXPECT_EQ(list("/GUI/Skin/Scheme/Select")->currentIndex(), 1);
    EXPECT_TRUE(action("Delete")->editable());
    EXPECT_TRUE(action("ApplyChange")->editable());
    EXPECT_EQ(colour("/Scheme/A"), "#11223344");
    EXPECT_EQ(colour("/Scheme/B"), "#ffff0000");
    EXPECT_EQ(list("/GUI/Skin/Scheme/ColorList")->entries(), (QStringList{"/Scheme/A", "/Scheme/C"}))
        << "six and eight digits are collected, a colour name is not";
    EXPECT_EQ(list("/Temp/SchemeChildren")->entries(), (QStringList{"/Scheme/A", "/Scheme/B", "/Scheme/C"}));
    // Colours no scheme names keep the built-in greys.
    EXPECT_EQ(colour("/Scheme/Decks/DrumDeck/PadArea/Pad/Muted"), "#ff808080");
    EXPECT_EQ(colour("/Scheme/ActionPanel/PadPalette/Color8"), "#ffc0c0c0");

    // Given in upper case on purpose: the file must come out in the lower-case form the colour
    // itself reports.
    translatorAs<ColorTranslator>(map->findProperty(QByteArray("/Scheme/A")))->setString("#FF0A0B0C");
    action("ApplyChange")->toggle(true);
    EXPECT_FALSE(action("ApplyChange")->state()) << "the trigger is set back";
    // The file is written anew from the current colours: the comment line is gone, a tab separates
    // path and colour, and alpha is spelled out, so "red" becomes #ffff0000 and #abcdef becomes
    // #ffabcdef.
    EXPECT_EQ(read("Other"), "/Scheme/A\t#ff0a0b0c\n/Scheme/B\t#ffff0000\n/Scheme/C\t#ffabcdef\n");
}

TEST_F(Scheme, DefaultIsNeitherOverwrittenNorDeleted)
{
    build();
    const QByteArray original = read("Default");
    select("Default");
    EXPECT_EQ(QSettings().value("Scheme").toString(), "Default");
    EXPECT_EQ(colour("/Scheme/A"), "#ff000001");
    EXPECT_FALSE(action("Delete")->editable());
    EXPECT_FALSE(action("ApplyChange")->editable());
    // toggle() still goes through on an action that is not editable, so the scheme itself has to
    // refuse the work.
    action("Delete")->toggle(true);
    action("ApplyChange")->toggle(true);
    EXPECT_EQ(read("Default"), original);
    EXPECT_FALSE(action("Delete")->state()) << "a refused trigger is set back all the same";

    setText("New", "Default");
    // The suffix is dropped before the name is compared, so this too means the existing "Default".
    setText("Duplicate", "Default.scheme");
    EXPECT_EQ(text("New"), "Default") << "refused names stay in the property";
    EXPECT_EQ(read("Default"), original);

    // Names come from any state writer: none may leave the skin's scheme folder.
    for (const char* name : {"../Escaped", "a/b", "a\\b", "..", "."}) {
        // "../Escaped" would end up beside the Schemes folder as Escaped.scheme, which is why that
        // path is checked after the loop as well as the folder's own listing.
        setText("Duplicate", QString::fromLatin1(name));
        setText("New", QString::fromLatin1(name));
    }
    EXPECT_FALSE(QFile::exists(skin.filePath("Escaped.scheme")));
    EXPECT_EQ(QDir(skin.filePath("Schemes")).entryList(QDir::Files),
              (QStringList{"Default.scheme", "Other.scheme"}));
}

TEST_F(Scheme, NewDuplicateAndDeleteWorkOnFilesOfTheSkin)
{
    build();
    // "Other" is current at this point, yet the new file holds the two colours of Default and no
    // /Scheme/C.
    setText("New", "Mine");
    EXPECT_EQ(read("Mine"), "/Scheme/A\t#ff000001\n/Scheme/B\t#ff000002\n") << "made from Default";
    EXPECT_EQ(names(), (QStringList{"Default", "Mine", "Other"}));
    EXPECT_EQ(selected(), "Mine");
    EXPECT_EQ(QSettings().value("Scheme").toString(), "Mine");
    EXPECT_EQ(text("New"), "");
    EXPECT_EQ(text("Duplicate"), "");

    // Duplicate copies the current scheme, here "Mine", where New starts from Default.
    setText("Duplicate", "Copy.scheme");
    EXPECT_EQ(names(), (QStringList{"Copy", "Default", "Mine", "Other"})) << "no second suffix";
    EXPECT_EQ(selected(), "Copy");
    EXPECT_EQ(read("Copy"), read("Mine"));

    // Delete acts on the selected scheme, which is the copy just made.
    action("Delete")->toggle(true);
    EXPECT_FALSE(QFile::exists(file("Copy")));
    EXPECT_EQ(names(), (QStringList{"Default", "Mine", "Other"}));
    EXPECT_EQ(selected(), "Default") << "the remembered scheme is gone";

    // Save takes a full file path, unlike New and Duplicate, which take a bare name. Default is
    // selected by now, so its colours are what is written.
    const QString saved = skin.filePath("saved.scheme");
    setText("Save", saved);
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "/Scheme/A\t#ff000001\n/Scheme/B\t#ff000002\n");
}

TEST_F(Scheme, AnUnreadableSchemeIsReportedAndLeavesTheColours)
{
    build();
    select("Default");
    // Listed while it was a file; a folder of that name now stands in its place.
    QFile::remove(file("Other"));
    // A folder cannot be opened as a file, so loading fails although the name is still in the list
    // read by build().
    ASSERT_TRUE(QDir().mkpath(file("Other")));
    qm25test::MessageCapture log;
    select("Other");
    EXPECT_TRUE(log.contains(QStringLiteral("Scheme file could not be loaded from:")));
    EXPECT_EQ(colour("/Scheme/A"), "#ff000001") << "the colours of the scheme before stay";
}

TEST_F(Scheme, MissingFilesFallBackToTheBuiltInDefault)
{
    build();
    // The name stays selectable after its file is gone. Color8 then comes from the built-in scheme
    // and not from the grey used for colours that no scheme names.
    QFile::remove(file("Default"));
    select("Default");
    EXPECT_EQ(colour("/Scheme/ActionPanel/PadPalette/Color1"), "#ffeac532");
    EXPECT_EQ(colour("/Scheme/ActionPanel/PadPalette/Color8"), "#ff158ee2");
    EXPECT_EQ(list("/Temp/SchemeChildren")->entries().size(), 8);

    // A skin without schemes selects nothing and keeps the remembered name.
    QTemporaryDir bare;
    // This folder has no Schemes subfolder, so the list becomes empty and there is no name to
    // store over "Default".
    scheme->loadSchemes(bare.path());
    EXPECT_TRUE(scheme->schemeNames().isEmpty());
    EXPECT_EQ(QSettings().value("Scheme").toString(), "Default");
}

} // namespace
