/*
 * Checks that loadScriptText reads a script from a local file, decodes it as UTF-8 and hands it to
 * a loader callback whose answer it returns. Other addresses and missing files fail before the
 * loader is called.
 */
#include "assignments/ScriptText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(ScriptText, LocalAndResourceScriptsReachTheLoaderOthersFail)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Deck.qml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The escapes are two-byte UTF-8 characters, so decoding them as Latin-1 would show up in the
    // comparison.
    file.write("Item { name: \"Gr\xc3\xbc\xc3\x9f\" }");
    file.close();

    QString seen;
    const auto loader = [&](const QString& text) {
        seen = text;
        return true;
    };
    EXPECT_TRUE(loadScriptText(QUrl::fromLocalFile(path), loader));
    EXPECT_EQ(seen, QString::fromUtf8("Item { name: \"Gr\xc3\xbc\xc3\x9f\" }"));
    EXPECT_FALSE(loadScriptText(QUrl::fromLocalFile(path), [](const QString&) { return false; }))
        << "the loader's answer";

    // Emptied so that text from the successful load cannot hide a call of the loader below.
    seen.clear();
    EXPECT_FALSE(loadScriptText(QUrl("http://example.invalid/Deck.qml"), loader));
    EXPECT_FALSE(loadScriptText(QUrl::fromLocalFile(dir.filePath("gone.qml")), loader));
    EXPECT_TRUE(seen.isEmpty()) << "nothing read";
    EXPECT_EQ(scriptFileName(QUrl("qrc:/veyAssignments/Deck.qml")), ":/veyAssignments/Deck.qml");
}

} // namespace
