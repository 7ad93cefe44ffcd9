// Another DJ program's device export on a drive, as its reader reads it: the chains of every
// table, their rows and texts, and the analysis files beside them (the input is written as the
// export and as both analysis files). What the reader builds stays within its budget.

#include "core/tests/fuzz/FuzzSupport.h"

#include "library/import/RekordboxExportFile.h"
#include "library/tests/DeviceExportWriter.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>
#include <unordered_set>

namespace {

using namespace exporttest;

// The analysis file the example export names.
const char kAnalysis[] = "/PIONEER/USBANLZ/P000/0001/ANLZ0000.DAT";

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const ExportWriter writer = exampleExportWriter();
    seeds.add(writer.build(5));
    seeds.add(sharedRowsExport(7, 1, false));
    seeds.add(sharedRowsExport(0, 1, true));

    AnalysisCue memory;
    memory.loop = true;
    memory.position = 1000;
    memory.loopEnd = 2000;
    AnalysisCue hot;
    hot.hotCue = 2;
    hot.position = 500;
    hot.comment = QStringLiteral("Drop");
    hot.colour = QByteArray("\x01\x10\x20\x30", 4);
    seeds.add(analysisFile({cueList({memory, hot}, false)}));
    seeds.add(analysisFile({cueList({hot, memory}, true)}));
}

QTemporaryDir* drive = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    drive = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    writeExportBytes(drive->path(), bytes);
    writeFile(drive->path() + kAnalysis, bytes);
    writeFile(drive->path() + QString(kAnalysis).replace(".DAT", ".EXT"), bytes);

    RekordboxExportFile file(drive->path());
    file.sequenceNumber();
    qint64 rows = 0;
    for (int table = 0; table < 20; ++table)
        rows += file.tableRowCount(table);
    // A page's rows are read once, whatever names it: 1 808 slots at most.
    qm25fuzz::check(rows <= (qint64(size) / RekordboxExportFile::pageSize + 1) * 1808, "a page is read once");

    // Every text held at once, a shared one once.
    std::unordered_set<const QChar*> held;
    qint64 characters = 0;
    const auto hold = [&](const QString& text) {
        if (!text.isEmpty() && held.insert(text.constData()).second)
            characters += text.size();
    };
    RekordboxNameTable names;
    file.readGenres(names, 0, INT_MAX);
    file.readArtists(names, 0, INT_MAX);
    file.readAlbums(names, 0, INT_MAX);
    file.readLabels(names, 0, INT_MAX);
    file.readArtworks(names, 0, INT_MAX);
    for (const auto& name : names)
        hold(name.second);
    std::vector<RekordboxPlaylistNode> nodes;
    file.readPlaylistTree(nodes);
    for (const RekordboxPlaylistNode& node : nodes)
        hold(node.name);
    std::vector<RekordboxPlaylistEntry> entries;
    file.readPlaylistEntries(entries, 0, INT_MAX);
    std::vector<RekordboxTrackRow> tracks;
    file.readTrackRows(tracks, 0, INT_MAX);
    for (const RekordboxTrackRow& row : tracks)
        for (const QString* text :
             {&row.analysisPath, &row.comment, &row.title, &row.fileName, &row.filePath})
            hold(*text);
    qm25fuzz::check(2 * characters <= RekordboxExportFile::budgetPerFileByte * qint64(size) +
                                          RekordboxExportFile::smallestBudget,
                    "the texts stay within the budget");

    std::vector<RekordboxCueEntry> cues;
    if (file.readCuePoints(kAnalysis, cues))
        qm25fuzz::check(cues.size() <= size / 4 + 1, "every cue takes a section of its own");
    if (!tracks.empty()) {
        cues.clear();
        file.readCuePoints(tracks.front().analysisPath, cues);
    }
    return 0;
}
