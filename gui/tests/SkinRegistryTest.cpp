/*
 * Checks that a skin document's qrc URL leads to a compiled unit and that the Qt resource tree
 * still names the documents. The first test calls lookupSkinUnit directly, while the others go
 * through QDir, QFileInfo and the QML engine. The last test joins both sides: it walks the
 * resource names, compiles each document and compares their number with the registry's size.
 */
#include "gui/skins/SkinUnitRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SkinRegistry, FindsTheUnitOfEveryWayOfWritingTheSamePath)
{
    const QQmlPrivate::CachedQmlUnit* main = lookupSkinUnit(QUrl(QStringLiteral("qrc:/Skins/QM21/main.qml")));
    // Stops here on null, because the loop below compares with this pointer and two failed lookups
    // would count as equal.
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(SkinUnitRegistry::instance().size(), 317);
    for (const char* url :
         {"qrc:///Skins/QM21/main.qml", "qrc:/Skins//QM21/main.qml", "qrc:/Skins/Common/../QM21/main.qml",
          "qrc:Skins/QM21/main.qml", "qrc:/Skins/QM21/main.qml?x=1#top"})
        EXPECT_EQ(lookupSkinUnit(QUrl(QString::fromLatin1(url))), main) << url;
    // Another scheme, other letter case, an empty path, the bare root and an unknown name all have
    // to give null rather than a near match.
    for (const char* url : {"file:///Skins/QM21/main.qml", "qrc:/skins/qm21/main.qml", "qrc:", "qrc:/",
                            "qrc:/Skins/QM21/missing.qml"})
        EXPECT_EQ(lookupSkinUnit(QUrl(QString::fromLatin1(url))), nullptr) << url;
    EXPECT_NE(lookupSkinUnit(QUrl(QStringLiteral("qrc:/Skins/EmbeddedCommon/Items/Bpm.qml"))),
              lookupSkinUnit(QUrl(QStringLiteral(
                  "qrc:/Skins/EmbeddedCommon/Views/BrowseView/Components/Components/Bpm.qml"))))
        << "documents of the same name are different units";
}

TEST(SkinRegistry, ResourcesListTheSkinFoldersAsEmptyFiles)
{
    EXPECT_EQ(QDir(QStringLiteral(":/Skins")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"Common", "EmbeddedCommon", "QM21"}));
    const QFileInfo main(QStringLiteral(":/Skins/QM21/main.qml"));
    EXPECT_TRUE(main.exists());
    // The name exists but holds no source text, so a document that loads cannot have been compiled
    // from the resource.
    EXPECT_EQ(main.size(), 0);
}

TEST(SkinRegistry, TheEngineLoadsTheCompiledDocument)
{
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Skins/Common/Items/ObjectId.qml")));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
}

// A document that does not compile against the types the program registers (a missing import,
// a type or a property of a type that does not exist) breaks the views that use it only when a
// DJ opens them: every document of the skin is compiled here, each on its own.
TEST(SkinRegistry, EveryDocumentOfTheSkinCompilesWithoutErrorOrWarning)
{
    QQmlEngine engine;
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors)
            warnings << error.toString();
    });
    int documents = 0;
    for (QDirIterator it(QStringLiteral(":/Skins"), {QStringLiteral("*.qml")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        // The iterator gives ":/Skins/QM21/main.qml"; dropping the colon and adding "qrc:" makes
        // "qrc:/Skins/QM21/main.qml".
        const QString path = it.next().mid(1);
        ++documents;
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:") + path));
        EXPECT_EQ(component.status(), QQmlComponent::Ready) << path.toStdString() << ": "
                                                            << component.errorString().toStdString();
    }
    // Also fails when the walk finds nothing, which would otherwise leave the loop's checks unrun.
    EXPECT_EQ(documents, SkinUnitRegistry::instance().size());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
