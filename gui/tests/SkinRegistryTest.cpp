#include "gui/skins/SkinUnitRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SkinRegistry, FindsTheUnitOfEveryWayOfWritingTheSamePath)
{
    const QQmlPrivate::CachedQmlUnit* main = lookupSkinUnit(QUrl(QStringLiteral("qrc:/Skins/QM21/main.qml")));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(SkinUnitRegistry::instance().size(), 312);
    for (const char* url :
         {"qrc:///Skins/QM21/main.qml", "qrc:/Skins//QM21/main.qml", "qrc:/Skins/Common/../QM21/main.qml",
          "qrc:Skins/QM21/main.qml", "qrc:/Skins/QM21/main.qml?x=1#top"})
        EXPECT_EQ(lookupSkinUnit(QUrl(QString::fromLatin1(url))), main) << url;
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
    EXPECT_EQ(main.size(), 0);
}

TEST(SkinRegistry, TheEngineLoadsTheCompiledDocument)
{
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Skins/Common/Items/ObjectId.qml")));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
}

} // namespace
