// The pads' test loading: "LoadSomething" loads a sample of the deck's test folder into the
// pad, and does nothing when the folder is missing or holds no WAV file.

#include "engine/tests/ClipDeckFixtures.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/sampler/PadTestLoading.h>

#include <QDir>

#include <gtest/gtest.h>

using namespace deckprops;
using enginetest::writeWav;

namespace {

// The device tree of the run is the test's own folder.
struct SysRootScope
{
    explicit SysRootScope(const QString& root) : m_old(qgetenv("QM25_SYSROOT"))
    {
        qputenv("QM25_SYSROOT", QFile::encodeName(root));
    }
    ~SysRootScope()
    {
        if (m_old.isEmpty())
            qunsetenv("QM25_SYSROOT");
        else
            qputenv("QM25_SYSROOT", m_old);
    }
    QByteArray m_old;
};

} // namespace

TEST(PadTestLoadingTest, PickSampleTakesAWavOfTheFolderOrNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("tests");
    EXPECT_TRUE(padTestLoading::pickSample(folder).isEmpty()) << "missing folder";
    QDir().mkpath(folder);
    QFile(folder + "/notes.txt").open(QIODevice::WriteOnly);
    EXPECT_TRUE(padTestLoading::pickSample(folder).isEmpty()) << "no WAV file";
    writeWav(folder + "/a.wav", 100, 1000);
    EXPECT_EQ(padTestLoading::pickSample(folder), folder + "/a.wav");
    writeWav(folder + "/b.wav", 100, 1000);
    for (int i = 0; i < 20; ++i) {
        const QString picked = padTestLoading::pickSample(folder);
        EXPECT_TRUE(picked == folder + "/a.wav" || picked == folder + "/b.wav") << picked.toStdString();
    }
}

TEST(PadTestLoadingTest, LoadSomethingFillsTheClipAndDrumPadsFromTheirTestFolders)
{
    enginetest::EngineRig rig({1, QStringLiteral("VEYDJ"), {QStringLiteral(".flac")}, {}});
    SysRootScope root(rig.folder.path());
    Property* clipLoad = rig.at("/Engine/Deck1/Sampler/Pad2/LoadSomething");
    Property* drumLoad = rig.at("/Engine/Deck1/BPC/Pad3/LoadSomething");
    Property* clipPath = rig.at("/Engine/Deck1/Sampler/Pad2/NewSamplePath");
    Property* drumPath = rig.at("/Engine/Deck1/BPC/Pad3/NewSamplePath");
    const auto press = [&](Property* trigger) {
        setOn(trigger, true);
        return qm25test::waitUntil([&] {
            rig.engine->idle();
            return !isOn(trigger);
        });
    };

    // No test folder: the trigger resets and nothing is loaded.
    ASSERT_TRUE(press(clipLoad));
    EXPECT_TRUE(text(clipPath).isEmpty());

    const QString clip = writeWav(padTestLoading::clipDeckFolder() + "/loop.wav", 4410, 8192);
    const QString drum = writeWav(padTestLoading::drumDeckFolder() + "/kick.wav", 4410, 8192);
    ASSERT_TRUE(clip.startsWith(rig.folder.path()));
    ASSERT_TRUE(press(clipLoad));
    ASSERT_TRUE(press(drumLoad));
    EXPECT_EQ(text(clipPath), clip);
    EXPECT_EQ(text(drumPath), drum);
}
