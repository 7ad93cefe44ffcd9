/*
 * Writes small scheme texts to a temporary file, passes them to readSchemeFile and checks the
 * colour properties and the list of matching keys it leaves in a state map. The regular expression
 * given to the reader decides which keys go into the list, while the colours are set whether or
 * not they match. The remaining tests cover a missing file, an empty one, and a property that
 * already exists with another type.
 */
#include "core/tests/StateTreeTestSupport.h"

#include "gui/application/SchemeFile.h"
#include "core/statetree/StateValue.h"
#include "translators/ColorTranslator.h"
#include "translators/StringListTranslator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SchemeFile : public ::testing::Test
{
protected:
    // Uses the same file name on each call, so a later text replaces the earlier one. The file is
    // closed when the function returns, before the reader opens it.
    QString write(const QByteArray& text)
    {
        const QString path = dir.filePath("Test.scheme");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QString colour(const char* key) const
    {
        const auto translator =
            translatorAs<ColorTranslator>(map->findProperty(QByteArray("/Scheme/") + key));
        return translator ? translator->string() : QStringLiteral("(none)");
    }
    QStringList matches() const { return translatorCast<StringListTranslator>(list)->entries(); }

    QTemporaryDir dir;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    // Needs the map declared above it. The entry "old" shows whether a read replaced the list or
    // left it alone.
    vey::refptr<Property> list =
        map->createProperty(QByteArray("/Temp/SchemeChildren"), StateValue::fromQStringList({"old"}), false);
};

TEST_F(SchemeFile, LinesSetColoursAndTheMatchListKeepsFileOrder)
{
    const QString path = write("# a comment\n"
                               "\n"
                               "Background #80ff0000\n"
                               "OnlyKey\n"
                               "  #Indented\t#00112233  \n"
                               "Seven #1234567\n"
                               "Nine #123456789\n"
                               "Named red\n"
                               "Background #ff00ff00\n");
    // The expression must cover the whole colour text: seven digits fit {6,8}, but nine do not,
    // although their first eight would. A key found twice is listed twice.
    ASSERT_TRUE(readSchemeFile(path, map.get(), "/Scheme/", list.get(), "#[0-9a-fA-F]{6,8}"));
    EXPECT_EQ(colour("Background"), "#ff00ff00"); // the later line wins
    EXPECT_EQ(colour("OnlyKey"), "#ff000000");    // no colour: the invalid one
    EXPECT_EQ(colour("#Indented"), "#00112233");  // only column one starts a comment
    EXPECT_EQ(colour("Named"), "#ffff0000");
    EXPECT_FALSE(map->hasProperty(QByteArray("/Scheme/a")));
    EXPECT_EQ(matches(), (QStringList{"Background", "#Indented", "Seven", "Background"}));

    // A second read replaces the list instead of adding to it. OnlyKey now appears because ".*"
    // also matches its empty colour text.
    ASSERT_TRUE(readSchemeFile(path, map.get(), "/Scheme/", list.get(), ".*"));
    EXPECT_EQ(matches(),
              (QStringList{"Background", "OnlyKey", "#Indented", "Seven", "Nine", "Named", "Background"}));
}

TEST_F(SchemeFile, MissingFileWritesNothingAndAnEmptyFileEmptiesTheList)
{
    // A failed read returns false and keeps the old entries, whereas an empty file is a successful
    // read with no matches.
    EXPECT_FALSE(readSchemeFile(dir.filePath("None.scheme"), map.get(), "/Scheme/", list.get(), ".*"));
    EXPECT_EQ(matches(), QStringList{"old"});
    EXPECT_TRUE(readSchemeFile(write(""), map.get(), "/Scheme/", list.get(), ".*"));
    EXPECT_TRUE(matches().isEmpty());
}

TEST_F(SchemeFile, TextPropertiesKeepTheirType)
{
    map->createProperty(QByteArray("/Scheme/Title"), StateValue::makeString("Halcyon"), false);
    // The list may be null when no matches are wanted. Title is already a string property, so the
    // colour on its line does not replace its text.
    ASSERT_TRUE(readSchemeFile(write("Title #ff000000\n"), map.get(), "/Scheme/", nullptr, QString()));
    EXPECT_EQ(StateValue::stringText(map->findProperty("/Scheme/Title")->currentValue()), "Halcyon");
}

} // namespace
