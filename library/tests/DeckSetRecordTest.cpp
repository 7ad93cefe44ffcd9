#include "network/file/veyFileFactory.h"
#include "library/import/TrackImportRecord.h"
#include "Librarian/tables/Track.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using librarian::Track;

// Deck-set files come from drives: their size and their JSON are outside input.
TEST(DeckSetRecordTest, OversizedOrHostileDeckSetsAreNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray valid = R"({"data":{"BPC":{"children":{"SetName":{"string":"Kit"}}}}})";
    const struct
    {
        const char* name;
        qint64 size; // grown sparse to this size when above the text's
        QByteArray text;
        bool read;
    } cases[] = {
        {"small.jdrumset", 0, valid, true},
        {"at-the-limit.jdrumset", kMaxDeckSetBytes, valid, true},
        {"past-the-limit.jdrumset", kMaxDeckSetBytes + 1, valid, false},
        {"past-2-gib.jdrumset", (qint64(1) << 31) + 16, valid, false},
        {"past-4-gib.jdrumset", (qint64(1) << 32) + 16, valid, false},
        {"repeated-keys.jdrumset", 0,
         R"({"data":{"BPC":{}},"data":{"BPC":{"children":{"SetName":{"string":"Kit"}}}}})", false},
    };
    veyFileFactory files(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
            // Up to the limit the padding is blanks (still a readable document); past it the
            // file is sparse and takes no room.
            if (c.size > c.text.size() && c.size <= kMaxDeckSetBytes)
                file.write(QByteArray(int(c.size - c.text.size()), ' '));
            else if (c.size > c.text.size())
                ASSERT_TRUE(file.resize(c.size));
        }
        Track track;
        readDeckSetDetails(track, path, files);
        EXPECT_EQ(track.m_path.value(), path.toStdString()) << "the record itself is made";
        EXPECT_EQ(track.m_title.value() == "Kit", c.read);
        EXPECT_EQ(!track.m_trackType.isNull() && track.m_trackType.value() == 2, c.read);
        QFile::remove(path);
    }
}
