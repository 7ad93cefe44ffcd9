#include "assignments/QmlWriter.h"
#include "assignments/Serializer.h"

#include "core/tests/TestSupport.h"

#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using veyAssignments::Serializer;

TEST(AssignmentLoadTest, LoadsTheWrittenDocumentAndKeepsTheRunningObjectOnFailure)
{
    Serializer serializer(std::make_shared<QQmlEngine>());
    ASSERT_TRUE(serializer.loadFromText("import QtQuick 2.0\nItem {\n  property int count: 3 // three\n  "
                                        "Item { objectName: \"child\" }\n}\n"));
    QObject* first = serializer.object();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->property("count").toInt(), 3);
    EXPECT_EQ(first->findChildren<QObject*>(QStringLiteral("child")).size(), 1);

    // A text that does not parse is a failure and leaves the object running.
    qm25test::MessageCapture log;
    EXPECT_FALSE(serializer.loadFromText("import QtQuick 2.0\nItem { property int count: \"open\n"));
    EXPECT_EQ(serializer.object(), first);
    EXPECT_EQ(log.count("Parsing failed:") + log.count("Failed to remove comments"), 1);

    // One that parses but does not load is reported with its QML errors.
    EXPECT_FALSE(serializer.loadFromText("import QtQuick 2.0\nNoSuchType {\n}\n"));
    EXPECT_FALSE(serializer.object());
    EXPECT_EQ(log.count("Failed loading assignment:"), 1);
    EXPECT_EQ(log.count(QStringLiteral("\u00a6 NoSuchType {")), 1)
        << "the numbered listing of the generated text";
    EXPECT_EQ(log.count("->"), 1);
    EXPECT_EQ(log.count("Error:"), 1);
    EXPECT_EQ(log.count("Creating components failed"), 1);
}

TEST(AssignmentLoadTest, LoadsLocalFilesAndRefusesMissingOnes)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Pad_Assignments.qml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick 2.0\nItem { property string name: \"Pad\" }\n");
    file.close();

    Serializer serializer(std::make_shared<QQmlEngine>());
    ASSERT_TRUE(serializer.loadFromUrl(QUrl::fromLocalFile(file.fileName())));
    EXPECT_EQ(serializer.object()->property("name").toString(), QStringLiteral("Pad"));

    qm25test::MessageCapture log;
    EXPECT_FALSE(serializer.loadFromUrl(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.qml")))));
    EXPECT_TRUE(serializer.object()) << "the loaded object stays";

    Serializer noEngine;
    EXPECT_FALSE(noEngine.loadFromText("import QtQuick 2.0\nItem {\n}\n"));
}

TEST(AssignmentLoadTest, SavedTextReadsBackAsTheSameDocument)
{
    Serializer serializer;
    std::string error;
    ASSERT_TRUE(
        serializer.parse("import QtQuick 2.0\nItem {\n  property int count: 3\n  Item { x: 1 }\n}\n", error));
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("saved.qml")));
    ASSERT_TRUE(veyAssignments::QmlWriter::writeAssignmentText(serializer.document(), url));

    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Serializer reread;
    ASSERT_TRUE(reread.parse(file.readAll().toStdString(), error));
    EXPECT_EQ(reread.document(), serializer.document());
    EXPECT_FALSE(veyAssignments::QmlWriter::writeAssignmentText(
        serializer.document(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("no/such/folder/x.qml")))));
}

TEST(AssignmentLoadTest, ARebuildThatFailsKeepsTheRunningObjectAndDropsOnlyTheComponent)
{
    Serializer serializer(std::make_shared<QQmlEngine>());
    ASSERT_TRUE(serializer.loadFromText("import QtQuick 2.0\nItem { objectName: \"first\" }\n"));
    QPointer<QObject> first = serializer.object();
    std::string error;
    ASSERT_TRUE(serializer.parse("import QtQuick 2.0\nNoSuchType {\n}\n", error));
    qm25test::MessageCapture log;
    EXPECT_EQ(serializer.createComponent(), nullptr);
    ASSERT_FALSE(first.isNull()) << "the running object stays";
    EXPECT_EQ(serializer.object(), first.data());
    EXPECT_FALSE(serializer.component());
    EXPECT_EQ(log.count("Failed loading assignment:"), 1);

    ASSERT_TRUE(serializer.parse("import QtQuick 2.0\nItem { objectName: \"second\" }\n", error));
    QObject* second = serializer.createComponent();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->objectName(), QStringLiteral("second"));
    EXPECT_TRUE(serializer.component());
    EXPECT_TRUE(first.isNull()) << "a new object replaces the old one";
}
