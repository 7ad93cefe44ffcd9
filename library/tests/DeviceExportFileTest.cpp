// The reader of another DJ program's device export: its tables, its texts, and the analysis
// files beside it, over files the tests write, damaged ones included.
#include "library/tests/DeviceExportWriter.h"

#include "library/import/RekordboxExportFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

using namespace exporttest;

namespace {

// Takes ints so that values above 0x7F, such as 0x90, can be listed without casts. Bytes are
// appended singly, so zeros inside the list are kept and do not end the array.
QByteArray raw(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

// The id fills the first four bytes and the encoded text follows at offset 4. The text bytes are
// passed in unencoded, which lets a test write malformed ones.
QByteArray genreRow(quint32 id, const QByteArray& stringBytes)
{
    QByteArray row(4, '\0');
    putU32(row, 0, id);
    return row + stringBytes;
}

} // namespace

TEST(RekordboxExportFile, TablesRowsAndTextsAreReadAsLaidOut)
{
    QTemporaryDir drive;
    ExportWriter writer;
    ExportTrack first;
    first.id = 11;
    first.artistId = 7;
    first.albumId = 3;
    first.tempo = 12899;
    first.year = 1999;
    first.rating = 3;
    first.path = "/Contents/a.wav";
    first.title = "Alpha";
    first.comment = "warm up";
    first.analysisPath = "/PIONEER/USBANLZ/P000/0001/ANLZ0000.DAT";
    ExportTrack second;
    second.id = 12;
    second.path = "/Music/b.wav";
    second.title = QByteArray(200, 't'); // a long text (kind 0x40)
    writer.table(0, {trackRow(first), trackRow(second)});
    // The length after the kind byte counts the four header bytes as well: 4 + 3 UTF-16 units of 2
    // bytes = 10.
    QByteArray utf16 = raw({0x90, 10, 0, 0});
    utf16 += QByteArray::fromRawData(reinterpret_cast<const char*>(u"\u00c9t\u00e9"), 6);
    // A short text holds its length in an odd first byte, counting itself: 0x0B >> 1 is 5, so four
    // characters follow, and 0x03 leaves none. Row 3 has its long header two bytes in, with length
    // 4 + 5 = 9. Row 5 claims length 2, less than its own header, and must read as empty.
    writer.table(1,
                 {genreRow(1, raw({0x0B, 'a', 'b', 'c', 'd'})), genreRow(2, raw({0x03})),
                  genreRow(3, raw({0x02, 0x00, 0x40, 9, 0, 0, 'L', 'o', 'n', 'g', 'e'})), genreRow(4, utf16),
                  genreRow(5, raw({0x40, 2, 0, 0})), genreRow(6, raw({0x04, 0x00, 0x12}))});
    writer.table(2, {idNameRow(7, "Someone", 4, 10)});
    writer.table(3, {idNameRow(3, "Record", 12, 22)});
    writer.table(4, {idNameRow(4, "Label")});
    writer.table(13, {idNameRow(5, "/PIONEER/Artwork/a.png")});
    writer.write(drive.path(), 4242);

    RekordboxExportFile file(drive.path());
    ASSERT_TRUE(file.isValid());
    EXPECT_EQ(file.sequenceNumber(), 4242);
    // The stamp function and the full reader must agree on the number the writer stored.
    EXPECT_EQ(readRekordboxExportStamp(drive.path()), 4242);
    // Table 7 was never written and must count as 0 rows, not fail.
    for (const auto& [table, rows] :
         std::map<int, int>{{0, 2}, {1, 6}, {2, 1}, {3, 1}, {4, 1}, {13, 1}, {7, 0}})
        EXPECT_EQ(file.tableRowCount(table), rows) << "table " << table;

    std::vector<RekordboxTrackRow> tracks;
    // INT_MAX asks for every row; the reader cuts the count down to the two that exist.
    file.readTrackRows(tracks, 0, INT_MAX);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].id, 11);
    EXPECT_EQ(tracks[0].tempo, 12899u);
    EXPECT_EQ(tracks[0].year, 1999);
    EXPECT_EQ(tracks[0].rating, 3);
    EXPECT_EQ(tracks[0].artistId, 7u);
    EXPECT_EQ(tracks[0].filePath, "/Contents/a.wav");
    EXPECT_EQ(tracks[0].title, "Alpha");
    EXPECT_EQ(tracks[0].comment, "warm up");
    EXPECT_EQ(tracks[0].analysisPath, "/PIONEER/USBANLZ/P000/0001/ANLZ0000.DAT");
    EXPECT_EQ(tracks[1].title, QString(200, 't'));

    RekordboxNameTable genres;
    file.readGenres(genres, 0, INT_MAX);
    // A text that is empty or cannot be read still yields an entry. Dropping rows 2, 5 or 6 would
    // shift every later genre away from its expected text.
    const std::vector<QString> texts{"abcd", "", "Longe", QString::fromUtf16(u"\u00c9t\u00e9"), "", ""};
    ASSERT_EQ(genres.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(genres[i].second, texts[i]) << "genre " << i + 1;
    // One table collects all three reads: each appends to what is there, so the order of the calls
    // is the order of the entries.
    RekordboxNameTable names;
    file.readArtists(names, 0, INT_MAX);
    file.readAlbums(names, 0, INT_MAX);
    file.readArtworks(names, 0, INT_MAX);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], std::make_pair(7u, QStringLiteral("Someone")));
    EXPECT_EQ(names[1], std::make_pair(3u, QStringLiteral("Record")));
    EXPECT_EQ(names[2], std::make_pair(5u, QStringLiteral("/PIONEER/Artwork/a.png")));
    // The lookup gets the row count and the chunk reader as callbacks, so it works for any name
    // table. Only the id of the row found is checked here.
    EXPECT_EQ(findRowNameById(
                  4, [&] { return file.availableRowCount(1); },
                  [&](RekordboxNameTable& chunk, int f, int c) { file.readGenres(chunk, f, c); })
                  .first,
              4u);

    // Both values are changed in place. Table 1 has six rows, so from row 5 only 6 - 5 = 1 is left
    // and count falls from 10 to 1.
    int from = 5, count = 10;
    EXPECT_EQ(file.clampRowRange(from, count, 1), 6);
    EXPECT_EQ(from, 5);
    EXPECT_EQ(count, 1);
}

TEST(RekordboxExportFile, DamagedFilesEndTheirWalksAndReadNothingOutside)
{
    ExportTrack track;
    track.path = "/Contents/a.wav";
    track.title = "Alpha";
    const QByteArray row = trackRow(track);
    struct Case
    {
        const char* what;
        std::function<void(ExportWriter&)> pages;
        int cutAt;
        // The header is separate from the pages: damage further on still leaves 9 readable, and -1
        // means that the header itself could not be read.
        int sequence;
        int tracks;
    };
    // A cutAt of -1 marks the cases that are not cut short. The others keep part of the first
    // table page (4096 + 40 + 100 bytes), only the 4096 bytes before it, or 3 bytes of the header.
    const std::vector<Case> cases{
        {"two pages that name each other",
         [&](ExportWriter& w) {
             // The walk goes 1, 3 and back to 1, where it must stop: 1 + 2 = 3 rows, each page
             // counted once. Following the links blindly would never end.
             w.page(1, 0, {row}, 3);
             w.page(3, 0, {row, row}, 1);
         },
         -1, 9, 3},
        {"a page without rows goes on to its next",
         [&](ExportWriter& w) {
             // An empty page is not the end of a table. Page 3 then names itself as next, so the
             // walk also has to stop on a link to the same page.
             w.page(1, 0, {}, 3);
             w.page(3, 0, {row}, 3);
         },
         -1, 9, 1},
        {"a next page beyond the file", [&](ExportWriter& w) { w.page(1, 0, {row}, 900); }, -1, 9, 1},
        {"the file ends inside the page", [&](ExportWriter& w) { w.table(0, {row}); }, 4096 + 40 + 100, 9, 0},
        {"the first page lies past the end", [&](ExportWriter& w) { w.table(0, {row}); }, 4096, 9, 0},
        {"a file that ends inside its header", [&](ExportWriter& w) { w.table(0, {row}); }, 3, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir drive;
        ExportWriter writer;
        c.pages(writer);
        writer.write(drive.path(), 9, c.cutAt);
        RekordboxExportFile file(drive.path());
        EXPECT_EQ(file.sequenceNumber(), c.sequence);
        std::vector<RekordboxTrackRow> rows;
        file.readTrackRows(rows, 0, INT_MAX);
        EXPECT_EQ(int(rows.size()), c.tracks);
        // The count alone could be met by garbage rows, so each row that was read must also carry
        // the title that was written.
        for (const RekordboxTrackRow& read : rows)
            EXPECT_EQ(read.title, "Alpha");
    }
    QTemporaryDir none;
    // A drive without an export behaves like one with an unreadable header: sequence -1 and empty
    // tables, with no error to handle.
    EXPECT_EQ(RekordboxExportFile(none.path()).sequenceNumber(), -1);
    EXPECT_EQ(RekordboxExportFile(none.path()).tableRowCount(0), 0);
}

TEST(RekordboxExportFile, PathsThatLeaveTheDriveAreRefused)
{
    QTemporaryDir drive, elsewhere;
    writeFile(elsewhere.path() + "/x.wav", "RIFF");
    QDir(drive.path()).mkpath("Contents");
    // Three links: a directory and a single file that lead off the drive, and one that stays on
    // it. Only the target decides, so being a link is no reason for refusal.
    ASSERT_TRUE(QFile::link(elsewhere.path(), drive.path() + "/Linked"));
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/x.wav", drive.path() + "/Contents/x.wav"));
    ASSERT_TRUE(QFile::link(drive.path() + "/Contents", drive.path() + "/Inside"));
    const RekordboxExportFile file(drive.path());
    EXPECT_EQ(file.pathOnDrive("/Contents/a.wav"), drive.path() + "/Contents/a.wav");
    // Dot segments are resolved before the check, so a path may step up as long as it ends below
    // the drive's root. The target need not exist.
    EXPECT_EQ(file.pathOnDrive("/Contents/../Music/./b.wav"), drive.path() + "/Music/b.wav");
    EXPECT_EQ(file.pathOnDrive("/Inside/a.wav"), drive.path() + "/Inside/a.wav") << "a link on the drive";
    // "/" and "/Contents/.." end at the root itself, which is no file on the drive.
    // "/Linked/new.wav" does not exist, so its parent directory has to be resolved to see that it
    // leads outside.
    for (const char* outside : {"/../etc/passwd", "/Contents/../../x.wav", "/..", "/", "/Contents/..",
                                "/Linked/x.wav", "/Linked/new.wav", "/Contents/x.wav"})
        EXPECT_TRUE(file.pathOnDrive(outside).isEmpty()) << outside;
}

TEST(RekordboxExportFile, APageIsReadOnceAndALongTextRowsShareCountsOnce)
{
    QTemporaryDir drive;
    writeExportBytes(drive.path(), sharedRowsExport(7, 9, false));
    RekordboxExportFile shared(drive.path());
    // Counting the page again for each of the nine others would give 10 * 1792 = 17920 rows.
    EXPECT_EQ(shared.tableRowCount(7), 1792) << "the page that nine more pages name as their own";
    std::vector<RekordboxPlaylistNode> nodes;
    shared.readPlaylistTree(nodes);
    ASSERT_EQ(nodes.size(), 1792u);
    EXPECT_EQ(nodes.back().name.size(), 18557);
    // Charged per row, the text would cost 1792 * 18557, about 33 million characters.
    EXPECT_FALSE(shared.isOverBudget()) << "one text, however many rows point at it";

    // Every row at a place of its own, each reading a long text: far more than the file holds.
    writeExportBytes(drive.path(), sharedRowsExport(7, 9, true));
    RekordboxExportFile spread(drive.path());
    nodes.clear();
    spread.readPlaylistTree(nodes);
    EXPECT_TRUE(spread.isOverBudget());
    qint64 characters = 0;
    for (const RekordboxPlaylistNode& node : nodes)
        characters += node.name.size();
    // A QString character takes two bytes, hence the factor. The limit grows with the size of the
    // export, so a small file cannot make the reader build a huge list.
    EXPECT_LE(2 * characters, RekordboxExportFile::budgetPerFileByte * QFileInfo(spread.exportPath()).size());
    // The budget belongs to the reader object: once it is spent, even a direct read, here 20 bytes
    // into page 16, comes back empty.
    EXPECT_TRUE(spread.readString(16 * 4096 + 20).isEmpty()) << "nothing more is read";
}

TEST(RekordboxExportFile, CuesOfBothAnalysisFilesAreMerged)
{
    QTemporaryDir drive;
    const QString dat = "/PIONEER/USBANLZ/P000/0001/ANLZ0000.DAT";
    const QString datPath = drive.path() + dat;
    const QString extPath = drive.path() + "/PIONEER/USBANLZ/P000/0001/ANLZ0000.EXT";
    // Made before any analysis file exists and used throughout. Each call below must see the files
    // as last written, so cue results cannot be cached in the reader.
    const RekordboxExportFile file(drive.path());
    AnalysisCue a;
    a.position = 1000; // a memory cue
    AnalysisCue b;
    b.hotCue = 2;
    b.position = 2000;
    AnalysisCue c;
    c.hotCue = 3;
    c.loop = true;
    c.position = 3000;
    c.loopEnd = 4000;

    writeFile(datPath, analysisFile({cueList({a, b, c}, false)}));
    std::vector<RekordboxCueEntry> plain;
    ASSERT_TRUE(file.readCuePoints(dat, plain)) << "no extended file: the basic entries as they are";
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_TRUE(plain[0].isMemoryCue);
    EXPECT_TRUE(plain[2].isLoop);
    EXPECT_EQ(plain[2].loopEnd, 4000u);

    // The twin shares hot cue 2 and position 2000 with B and adds a comment and a colour. The
    // memory cue at 5000 has no partner in the basic list.
    AnalysisCue twin = b;
    twin.comment = "Drop";
    twin.colour = raw({0x01, 0x10, 0x20, 0x30});
    AnalysisCue memory5 = a;
    memory5.position = 5000;
    memory5.colourId = 5;
    writeFile(extPath, analysisFile({cueList({twin, memory5}, true)}));
    std::vector<RekordboxCueEntry> merged;
    // The basic list leads the merge: A stays without a twin, B takes its twin's details, and the
    // cue at 5000, present only in the extended file, is not added.
    ASSERT_TRUE(file.readCuePoints(dat, merged));
    ASSERT_EQ(merged.size(), 2u) << "A, then B's twin; C is dropped once a twin was found";
    EXPECT_EQ(merged[0].position, 1000u);
    EXPECT_EQ(merged[1].comment, "Drop");
    EXPECT_EQ(merged[1].colour, (std::array<uint8_t, 4>{0x01, 0x10, 0x20, 0x30}));

    // Memory-cue colours come from the table by id; ids outside it are no colour.
    AnalysisCue memory9 = a;
    memory9.colourId = 9;
    AnalysisCue longComment = b;
    // The stored length is 300 - 256 = 44 bytes, which gives 44 / 2 = 22 characters. The colour is
    // then read from the middle of the text, which explains the 'x' bytes expected below.
    longComment.comment = QString(150, 'x'); // 300 bytes: the length byte holds 44
    longComment.colour = raw({0x01, 0xAA, 0xBB, 0xCC});
    writeFile(extPath, analysisFile({cueList({memory5, memory9, longComment}, true)}));
    std::vector<RekordboxCueEntry> basic, extended;
    // Reads one file without merging, so the extended entries can be checked on their own. The
    // path must be relative to the drive, hence the prefix is cut off.
    ASSERT_TRUE(file.readCueSections(extPath.mid(drive.path().size()), basic, extended));
    ASSERT_EQ(extended.size(), 3u);
    EXPECT_EQ(extended[0].colour, (std::array<uint8_t, 4>{0x01, 0x00, 0xE0, 0x00}));
    EXPECT_EQ(extended[1].colour, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(extended[2].comment, QString(22, 'x'));
    EXPECT_EQ(extended[2].colour, (std::array<uint8_t, 4>{'x' >> 8, 'x', 0, 'x'})) << "read after 44 bytes";

    // A section of length 0 ends the walk as damaged: no cues at all.
    writeFile(datPath, analysisFile({section("PCPT", QByteArray(28, '\0'), 0), cueList({a}, false)}));
    std::vector<RekordboxCueEntry> none;
    EXPECT_FALSE(file.readCuePoints(dat, none));
    EXPECT_TRUE(none.empty());
    // Analysis paths come from the export, so one that climbs out of the drive fails like a
    // damaged file.
    EXPECT_FALSE(file.readCuePoints("/../outside.DAT", none));
}
