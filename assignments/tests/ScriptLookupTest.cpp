/*
 * Checks where a DeviceAdapter looks for a device's QML scripts and which paths it accepts for
 * saving them. The fixture gives each adapter a user folder and two preset folders inside a
 * temporary directory, and put() creates files there with chosen modification times. The tests
 * then ask the adapter for script URLs, base names and save targets. No script is loaded, so the
 * content of the files does not matter, only their names, places and times.
 */
#include "translators/tests/MappingTestSupport.h"

#include "assignments/DeviceAdapter.h"

#include "engine/host/veyDeviceIdentifier.h"
#include "core/statetree/StateNode.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mappingtest;
using veyAssignments::Midi::DeviceAdapter;

namespace {

class ScriptLookupTest : public TranslatorTest
{
protected:
    vey::refptr<DeviceAdapter> adapter(const std::string& name, const char* fileNameAttribute = nullptr)
    {
        vey::refptr<veyIdentifiedDevice> device = veyIdentifiedDevice::create(name, name);
        // The attribute goes onto the device before the adapter is built from it; without it the
        // script names come from the device name.
        if (fileNameAttribute)
            device->setMidiProperty("AssignmentFileName", fileNameAttribute);
        auto a = vey::makeRefcounted<DeviceAdapter>(device, &parent, name, map);
        // The order of the presets counts: between files of equal age the earlier folder wins, and
        // the user folder comes before both.
        a->setScriptFolders(user(), {preset(1), preset(2)});
        return a;
    }
    QString user() const { return dir.filePath(QStringLiteral("user")); }
    QString preset(int n) const { return dir.filePath(QStringLiteral("preset%1").arg(n)); }
    QString put(const QString& folder, const QString& name, qint64 secondsAgo)
    {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Item {}\n");
        // Bytes still buffered would be written on close, after the time was set, and would move
        // the modification time to the present.
        file.flush();
        // Ages count back from a fixed moment, not from now, so two files with the same age get
        // exactly the same time. A larger number means an older file.
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 - secondsAgo),
                         QFileDevice::FileModificationTime);
        return QFileInfo(path).absoluteFilePath();
    }

    QTemporaryDir dir;
    StateNode parent{nullptr, "Assignments", map};
};

} // namespace

TEST_F(ScriptLookupTest, TheNewestFileWinsAndEqualTimesKeepTheEarlierPlace)
{
    // Blanks in the device name become underscores, and the suffix tells a device script from an
    // assignment script.
    const QString name = QStringLiteral("Foo_Bar_2_Device.qml");
    auto a = adapter("Foo Bar 2");
    // With no file in any folder the built-in resource scripts are used, whether or not the user
    // folder takes part.
    EXPECT_EQ(a->deviceScriptUrl(true), QUrl(QStringLiteral("qrc:/veyAssignments/DefaultDevice.qml")));
    EXPECT_EQ(a->assignmentScriptUrl(false),
              QUrl(QStringLiteral("qrc:/veyAssignments/DefaultAssignment.qml")));

    struct Case
    {
        const char* name;
        qint64 userAge, preset1Age, preset2Age; // -1: no file
        int winner;                             // 0 user, 1, 2 presets
    };
    const Case cases[] = {
        {"newer preset wins", 100, 10, -1, 1}, {"newer user wins", 10, 100, -1, 0},
        {"equal times: user", 50, 50, 50, 0},  {"equal presets: the first", -1, 50, 50, 1},
        {"later preset newer", -1, 50, 20, 2},
    };
    for (const Case& c : cases) {
        // Files left over from the case before would take part in the comparison, so each case
        // starts with no folders at all.
        for (const QString& folder : {user(), preset(1), preset(2)})
            QDir(folder).removeRecursively();
        QString paths[3];
        const qint64 ages[3] = {c.userAge, c.preset1Age, c.preset2Age};
        const QString folders[3] = {user(), preset(1), preset(2)};
        // A negative age creates no file and leaves its path empty, so the winner of a case has to
        // be a place with an age of 0 or more.
        for (int i = 0; i < 3; ++i)
            if (ages[i] >= 0)
                paths[i] = put(folders[i], name, ages[i]);
        EXPECT_EQ(a->deviceScriptUrl(true), QUrl::fromLocalFile(paths[c.winner])) << c.name;
    }

    // Without the user folder (a reset) the presets come back.
    for (const QString& folder : {user(), preset(1), preset(2)})
        QDir(folder).removeRecursively();
    // The user's file is the newer one, so only the false argument, which leaves out the user
    // folder, can make the preset win.
    put(user(), name, 0);
    const QString presetFile = put(preset(2), name, 1000);
    EXPECT_EQ(a->deviceScriptUrl(false), QUrl::fromLocalFile(presetFile));
}

TEST_F(ScriptLookupTest, FileNamesComeFromTheAttributeButTheAutomaticSaveFromTheName)
{
    auto named = adapter("Cx Pro", "Cx");
    EXPECT_EQ(named->scriptBaseName(), QStringLiteral("Cx"));
    // Found through the attribute "Cx", while the automatic save two lines below uses the device
    // name and gives "Cx_Pro".
    const QString file = put(preset(1), QStringLiteral("Cx_Assignments.qml"), 0);
    EXPECT_EQ(named->assignmentScriptUrl(true), QUrl::fromLocalFile(file));
    EXPECT_EQ(named->automaticSavePrefix(), QDir(user()).absoluteFilePath(QStringLiteral("Cx_Pro")));

    // A reported name cannot leave the user folder.
    EXPECT_EQ(adapter("../../etc/x")->automaticSavePrefix(),
              QDir(user()).absoluteFilePath(QStringLiteral(".._.._etc_x")));
    // This name has no slash to replace, yet alone it would mean the parent folder; a leading
    // underscore turns it into a plain file name.
    EXPECT_EQ(adapter("..")->automaticSavePrefix(), QDir(user()).absoluteFilePath(QStringLiteral("_..")));

    named->setScriptFolders(QString(), {});
    EXPECT_TRUE(named->automaticSavePrefix().isEmpty()) << "no user folder, no automatic save";
}

TEST_F(ScriptLookupTest, LoadAndSaveTexts)
{
    const struct
    {
        const char* text;
        const char* prefix;
    } saves[] = {
        {"/a/b/Setup.txt", "/a/b/Setup"},
        {"/a/b/Setup_Device.qml", "/a/b/Setup"},
        {"/a/b/My_Pad_assignments.QML", "/a/b/My_Pad"},
        {"/a/b/Setup", "/a/b/Setup"},
        {"Setup.txt", "Setup"},
    };
    // Cuts the ending in any letter case: "My_Pad_assignments.QML" gives "My_Pad", and a text
    // without an ending stays as it is.
    for (const auto& s : saves)
        EXPECT_EQ(DeviceAdapter::savePrefix(QString::fromLatin1(s.text)), QString::fromLatin1(s.prefix))
            << s.text;

    auto a = adapter("Pad");
    QUrl device, assignment;
    // Nothing by that name is on disk yet, so there is no pair to load.
    EXPECT_FALSE(a->scriptsNamedBy(dir.filePath(QStringLiteral("My_Pad.qml")), &device, &assignment));

    const QString base = dir.filePath(QStringLiteral("My_Pad"));
    const QString assignments = put(dir.path(), QStringLiteral("My_Pad_Assignments.qml"), 0);
    // The text differs in case from the stored "_Assignments.qml"; the URL returned has the
    // spelling on disk.
    ASSERT_TRUE(a->scriptsNamedBy(base + QStringLiteral("_assignments.QML"), &device, &assignment));
    EXPECT_EQ(assignment, QUrl::fromLocalFile(assignments));
    EXPECT_EQ(device, QUrl(QStringLiteral("qrc:/veyAssignments/DefaultDevice.qml")))
        << "a missing partner falls back to the search";

    const QString deviceFile = put(dir.path(), QStringLiteral("My_Pad_Device.qml"), 0);
    ASSERT_TRUE(a->scriptsNamedBy(base + QStringLiteral("_Device.qml"), &device, &assignment));
    EXPECT_EQ(device, QUrl::fromLocalFile(deviceFile));
    EXPECT_EQ(assignment, QUrl::fromLocalFile(assignments));
}

TEST_F(ScriptLookupTest, SavesStayInsideTheScriptFolders)
{
    QDir().mkpath(user());
    QDir().mkpath(preset(1));
    QTemporaryDir elsewhere;
    // A link inside the user folder that leads out of it. Comparing the path text alone would
    // accept it, so the target has to be resolved.
    ASSERT_TRUE(QFile::link(elsewhere.path(), QDir(user()).filePath(QStringLiteral("link"))));
    auto a = adapter("Pad");
    // saveTarget answers with resolved paths, and the temporary directory may itself be reached
    // through a link. Both folders are created above because canonicalFilePath() is empty for a
    // missing one.
    const QString u = QFileInfo(user()).canonicalFilePath();
    const QString p = QFileInfo(preset(1)).canonicalFilePath();
    const struct
    {
        QString text;
        QString prefix;
    } saves[] = {
        {"Setup.txt", u + "/Setup"},
        {"Setup_Assignments.qml", u + "/Setup"},
        {user() + "/Setup_Device.qml", u + "/Setup"},
        {user() + "/sub/Setup.txt", u + "/sub/Setup"},
        {preset(1) + "/Pad.txt", p + "/Pad"},
        {"/Setup.txt", ""},
        {"/etc/Setup.txt", ""},
        {"../Setup.txt", ""},
        {user() + "/../Setup.txt", ""},
        {user() + "/link/Setup.txt", ""},
        {user() + "x/Setup.txt", ""},
    };
    // A relative text is taken from the user folder, and "sub" is accepted although it does not
    // exist yet. The last case, user() + "x", starts with the same characters as the user folder
    // but is its sibling, so a match has to end at a separator.
    for (const auto& s : saves)
        EXPECT_EQ(a->saveTarget(s.text), s.prefix) << s.text.toStdString();

    a->setScriptFolders(QString(), {});
    EXPECT_EQ(a->saveTarget(QStringLiteral("Setup.txt")), QString()) << "no folder, no save";
}
