#include "core/util/QuitReasonFile.h"

#include "core/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// The quit-reason file under a sysroot of the test's own.
struct QuitReasonRoot
{
    QuitReasonRoot() : saved(qgetenv("QM25_SYSROOT")), had(qEnvironmentVariableIsSet("QM25_SYSROOT"))
    {
        QDir(dir.path()).mkpath("tmp");
        qputenv("QM25_SYSROOT", QFile::encodeName(dir.path()));
    }
    ~QuitReasonRoot()
    {
        if (had)
            qputenv("QM25_SYSROOT", saved);
        else
            qunsetenv("QM25_SYSROOT");
    }
    QString file() const { return dir.path() + "/tmp/halcyon-quit-reason"; }
    QByteArray read(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    QByteArray saved;
    bool had;
};

} // namespace

TEST(QuitReasonFile, ReplacesTheContentWithTheReasonText)
{
    QuitReasonRoot root;
    const char* texts[] = {"Poweroff",       "Reboot",  "UpdateFromLoader", "UpdateFromFile",
                           "UpdateFirmware", "TestApp", "ControllerMode"};
    for (int reason = 0; reason < 7; ++reason) {
        ASSERT_TRUE(vey::writeQuitReason(reason)) << reason;
        EXPECT_EQ(root.read(root.file()), QByteArray(texts[reason])) << "no line end, nothing left over";
    }
    EXPECT_EQ(QFileInfo(root.file()).permissions() & (QFile::WriteGroup | QFile::WriteOther), 0);

    qm25test::MessageCapture log;
    EXPECT_FALSE(vey::writeQuitReason(7));
    EXPECT_EQ(root.read(root.file()), QByteArray("ControllerMode")) << "an unknown reason writes nothing";
    EXPECT_TRUE(log.contains("Unable to write quit reason to file! Error:"));
}

TEST(QuitReasonFile, RefusesWhatIsPlantedUnderItsName)
{
    QuitReasonRoot root;
    const QString victim = root.dir.path() + "/victim";
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_TRUE(QFile::link(victim, root.file()));
    qm25test::MessageCapture log;
    EXPECT_FALSE(vey::writeQuitReason(1));
    EXPECT_EQ(root.read(victim), QByteArray("keep")) << "the link is not followed";
    EXPECT_TRUE(log.contains("Unable to write quit reason to file! Error:"));

    // A FIFO neither blocks the quit nor takes the text.
    ASSERT_TRUE(QFile::remove(root.file()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.file()).constData(), 0600), 0);
    EXPECT_FALSE(vey::writeQuitReason(1));
}
