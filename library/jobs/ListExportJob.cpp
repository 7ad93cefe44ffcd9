/*
 * Exports a track collection to a text file in one pass over its positions. The path decides the
 * format; CSV rows and M3U entries are streamed as they come, while JSON entries are gathered in
 * memory and written after the loop, since the array is one document. A stop is checked before
 * each track. Stops and write errors both go through removeExport, and success is set only after
 * the stream and the file have been flushed and the file closed without an error.
 */
#include "library/jobs/ListExportJob.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/tables/Track.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

// Progress is told every so many tracks only.
constexpr std::size_t kReportEvery = 256;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// A line feed would break the row; quotes inside are kept as they are, which readers of
// these files have always been given.
QString csvQuoted(const std::string& value)
{
    QString cell = text(value);
    cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

// Text cells are quoted, numbers are not. The order of the fields must stay that of the header
// line written in run.
void writeCsvRow(QTextStream& out, std::size_t position, librarian::Track& track)
{
    out << position << ',' << csvQuoted(track.m_title.value()) << ',' << csvQuoted(track.m_artist.value())
        << ',' << csvQuoted(track.m_album.value()) << ',' << track.m_length.value() << ','
        << track.m_bpm.value() << ',' << csvQuoted(track.m_genre.value()) << ','
        << csvQuoted(track.m_label.value()) << ',' << csvQuoted(track.m_composer.value()) << ','
        << csvQuoted(track.m_remixer.value()) << ',' << track.m_year.value() << ','
        << csvQuoted(track.absolutePath()) << '\n';
}

void writeM3uEntry(QTextStream& out, librarian::Track& track)
{
    out << "#EXTINF:" << track.m_length.value() << ',' << text(track.m_title.value()) << " - "
        << text(track.m_artist.value()) << '\n'
        << text(track.absolutePath()) << '\n';
}

QJsonObject jsonEntry(librarian::Track& track)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("album"), text(track.m_album.value()));
    entry.insert(QStringLiteral("artist"), text(track.m_artist.value()));
    entry.insert(QStringLiteral("bpm"), track.m_bpm.value());
    entry.insert(QStringLiteral("composer"), text(track.m_composer.value()));
    entry.insert(QStringLiteral("filename"), text(track.absolutePath()));
    entry.insert(QStringLiteral("genre"), text(track.m_genre.value()));
    entry.insert(QStringLiteral("label"), text(track.m_label.value()));
    entry.insert(QStringLiteral("length"), track.m_length.value());
    entry.insert(QStringLiteral("remixer"), text(track.m_remixer.value()));
    entry.insert(QStringLiteral("title"), text(track.m_title.value()));
    entry.insert(QStringLiteral("year"), track.m_year.value());
    return entry;
}

// Only what the export itself wrote goes: a path naming a device or a pipe is left alone.
void removeExport(QFile& file)
{
    // Closed first, so that nothing is still open on the path when it is looked up and removed.
    file.close();
    if (QFileInfo(file.fileName()).isFile())
        file.remove();
}

} // namespace

ListExportJob::ListExportJob(QString outputPath, std::shared_ptr<librarian::TrackCollection> collection)
    : m_outputPath(std::move(outputPath)), m_collection(std::move(collection))
{
}

ListExportJob::~ListExportJob() = default;

// The first matching ending wins, and a path without a known one falls through to the last line:
// "set.m3u8" gives M3u, while "set.JSON" and "set" give Csv.
ListExportJob::Format ListExportJob::formatOfPath(const QString& path)
{
    if (path.endsWith(QLatin1String(".csv")))
        return Format::Csv;
    if (path.endsWith(QLatin1String(".m3u")) || path.endsWith(QLatin1String(".m3u8")))
        return Format::M3u;
    if (path.endsWith(QLatin1String(".json")))
        return Format::Json;
    return Format::Csv;
}

void ListExportJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    QFile file(m_outputPath);
    reportProgress(self, 0.0f);
    reportProgressMessage(self, QStringLiteral("Exporting ..."));
    if (drivesInUse)
        drivesInUse->addDriveInUse(self, m_outputPath);
    // Nothing was written when the open fails, so there is nothing to remove here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setStatus(Status_Failed);
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out.setGenerateByteOrderMark(false);

    const Format format = formatOfPath(m_outputPath);
    if (format == Format::Csv)
        out << "#,Title,Artist,Album,Length,BPM,Genre,Label,Composer,Remixer,Year,File name\n";
    else if (format == Format::M3u)
        out << "#EXTM3U\n";

    QJsonArray entries;
    // Without a collection the count is 0: the loop is skipped and the file gets its header, or an
    // empty JSON array, and still ends as a success.
    const std::size_t count = m_collection ? m_collection->count() : 0;
    for (std::size_t position = 0; position < count; ++position) {
        // With 600 tracks this reports at positions 0, 256 and 512, with "600 remaining", "344
        // remaining" and "88 remaining". The division is reached only inside the loop, where count
        // is above 0.
        if (position % kReportEvery == 0) {
            reportProgressMessage(self, QStringLiteral("%1 remaining").arg(count - position));
            reportProgress(self, float(position) / float(count));
        }
        if (isStopRequested()) {
            removeExport(file);
            setStatus(Status_Aborted);
            return;
        }
        const std::shared_ptr<librarian::Track> track = m_collection->trackAt(position);
        // A missing track is left out but keeps its number: if the second of three is missing, the
        // CSV rows are numbered 1 and 3.
        if (!track)
            continue;
        switch (format) {
        case Format::Csv:
            writeCsvRow(out, position + 1, *track);
            break;
        case Format::M3u:
            writeM3uEntry(out, *track);
            break;
        case Format::Json:
            entries.append(jsonEntry(*track));
            break;
        }
    }
    if (format == Format::Json)
        out << QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Indented));

    // A full or pulled drive shows only here: such a file is not left behind as an export.
    out.flush();
    // The stream has just handed its buffer to the file; the file's own buffer is flushed last,
    // after the stream status and the file error have been checked.
    const bool written =
        out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError && file.flush();
    file.close();
    // The error is read again after closing, because closing can report one too.
    if (!written || file.error() != QFileDevice::NoError) {
        removeExport(file);
        setStatus(Status_Failed);
        return;
    }
    reportProgress(self, 1.0f);
    setStatus(Status_Success);
}
