// What a deck is asked to load may be no file at all: a FIFO or a device, in a browsed folder
// or named by anyone. The load fails at once, and the deck loads the next track as before.

#include "engine/tests/EngineRig.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using enginetest::EngineRig;

TEST(DeckLoadRefusal, AFifoOrADeviceFailsAndTheNextTrackLoads)
{
    EngineRig rig({1, QStringLiteral("QM25"), {QStringLiteral(".flac")}, {}});
    const QString fifo = rig.folder.path() + QStringLiteral("/pipe.flac");
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), rig.folder.path() + QStringLiteral("/zero.flac")));
    for (const QString& path : {fifo, rig.folder.path() + QStringLiteral("/zero.flac"), fifo}) {
        SCOPED_TRACE(path.toStdString());
        deckprops::setText(rig.at(EngineRig::deck(0, "Track/TrackName")), path);
        ASSERT_TRUE(qm25test::waitUntil([&] {
            rig.engine->idle();
            return deckprops::integer(rig.at(EngineRig::deck(0, "Track/ShowFileLoadError"))) != 0;
        }));
        EXPECT_FALSE(deckprops::isOn(rig.at(EngineRig::deck(0, "Track/SongLoaded"))));
        deckprops::setInteger(rig.at(EngineRig::deck(0, "Track/ShowFileLoadError")), 0);
    }
    // The load worker is free: a real track loads on the same deck.
    EXPECT_TRUE(rig.load(0));
    EXPECT_EQ(deckprops::integer(rig.at(EngineRig::deck(0, "Track/ShowFileLoadError"))), 0);
}
