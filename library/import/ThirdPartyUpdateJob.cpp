/*
 * Carries the steps that importers of other programs' library files share: checking and walking
 * the XML, clearing, finding and filling playlists, and running a nested metadata job whose
 * progress and aborts pass through here. A subclass overrides run and calls these helpers from it.
 * m_currentJob is touched by the running import, by progress reports and by requestAbort, so it is
 * read and written under m_currentJobMutex. The library is held weakly and locked when needed, so
 * a helper has to cope with finding it gone.
 */
#include "library/import/ThirdPartyUpdateJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/util/LoggingCategories.h"
#include "library/jobs/UpdateTracksMetadataJob.h"
#include "translators/StringListTranslator.h"

#include <QXmlStreamReader>

ThirdPartyUpdateJob::ThirdPartyUpdateJob(std::weak_ptr<librarian::Librarian> librarian,
                                         vey::refptr<StateMap> stateMap, QString path)
    : m_librarian(std::move(librarian)), m_stateMap(std::move(stateMap)), m_path(std::move(path))
{
}

ThirdPartyUpdateJob::~ThirdPartyUpdateJob() = default;

void ThirdPartyUpdateJob::run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*)
{
    // Fallback for a subclass without a run of its own: no file is opened, and the message joins
    // libraryName() and the path.
    failAsNotAvailable(*this, lcDatabase(), QStringLiteral("Import failed"),
                       QStringLiteral("Importing ") + libraryName() + QStringLiteral(" (") + m_path +
                           QLatin1Char(')'));
}

void ThirdPartyUpdateJob::requestAbort()
{
    Job::requestAbort();
    // Under the lock: the request must not reach a metadata job that was already let go.
    std::lock_guard<std::mutex> lock(m_currentJobMutex);
    if (m_currentJob)
        m_currentJob->requestAbort();
}

bool ThirdPartyUpdateJob::isAborted() const
{
    return stopRequested.load();
}

bool ThirdPartyUpdateJob::isCurrentJob(const ThreadWeaver::JobPointer& job) const
{
    std::lock_guard<std::mutex> lock(m_currentJobMutex);
    // A nested job run to its end reports under a pointer of its own making: compare the jobs.
    return job && m_currentJob && job.data() == m_currentJob.data();
}

void ThirdPartyUpdateJob::setProgress(const ThreadWeaver::JobPointer& job, float progress)
{
    // isCurrentJob has released the mutex by the time it returns, so the subclass's
    // metadataProgress runs without it.
    if (isCurrentJob(job))
        metadataProgress(progress);
}

void ThirdPartyUpdateJob::setProgressMessage(const ThreadWeaver::JobPointer& job, const QString& message)
{
    if (isCurrentJob(job))
        reportMessage(message);
}

void ThirdPartyUpdateJob::report(float fraction)
{
    reportProgress(m_selfJob, fraction);
}

void ThirdPartyUpdateJob::reportMessage(const QString& message)
{
    reportProgressMessage(m_selfJob, message);
}

QColor ThirdPartyUpdateJob::padPaletteColor(StateMap* stateMap, int index)
{
    // The palette's property names count from 1, so index 0 reads Color1. A missing property or
    // text that is no colour leaves the QColor invalid, which ends as white.
    const QByteArray path = QStringLiteral("/Scheme/ActionPanel/PadPalette/Color%1").arg(index + 1).toUtf8();
    QColor colour;
    if (stateMap && stateMap->hasProperty(path))
        colour = QColor(StateValue::stringText(stateMap->findProperty(path)->currentValue()));
    return colour.isValid() ? colour : QColor(Qt::white);
}

QStringList ThirdPartyUpdateJob::supportedFileTypes() const
{
    if (!m_stateMap || !m_stateMap->hasProperty(QByteArrayLiteral("/Client/SupportedFileTypes")))
        return {};
    const vey::refptr<StringListTranslator> types = translatorCast<StringListTranslator>(
        m_stateMap->findProperty(QByteArrayLiteral("/Client/SupportedFileTypes")));
    // The cast yields null when the property is of another kind; callers then get the same empty
    // list as without a state map.
    return types ? types->entries() : QStringList();
}

ThreadWeaver::JobPointer
ThirdPartyUpdateJob::createMetadataJob(std::vector<TrackPointer> tracks,
                                       const std::shared_ptr<librarian::Librarian>& library, int mode)
{
    return ThreadWeaver::JobPointer(
        new UpdateTracksMetadataJob(std::move(tracks), library, m_stateMap, mode));
}

void ThirdPartyUpdateJob::runMetadataJob(const std::vector<TrackPointer>& tracks, int mode)
{
    // Tested before the abort, so a run with no tracks keeps its status even when an abort was
    // requested.
    if (tracks.empty())
        return;
    if (isAborted()) {
        setStatus(Status_Aborted);
        return;
    }
    ThreadWeaver::JobPointer job;
    {
        std::lock_guard<std::mutex> lock(m_currentJobMutex);
        const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
        if (!library)
            return;
        // The factory is called with m_currentJobMutex held, and the mutex is not recursive: an
        // override must not call requestAbort or isCurrentJob.
        job = createMetadataJob(tracks, library, mode);
        if (!job)
            return;
        if (auto* progress = ThreadWeaver::innermostProgressCapable(job.data()))
            progress->setProgressInterface(this);
        m_currentJob = job;
    }
    // Runs on this thread until the job is done, with the mutex released: the job's reports take
    // it in isCurrentJob and would deadlock otherwise, and requestAbort could not get through.
    job->execute(job, nullptr);
    std::lock_guard<std::mutex> lock(m_currentJobMutex);
    // The local pointer still holds the job here and is destroyed after the lock, so the job is
    // not torn down under the mutex.
    m_currentJob.clear();
}

int ThirdPartyUpdateJob::removePlaylists(const std::shared_ptr<librarian::Database>& database, int noDatabase)
{
    if (!database)
        return noDatabase;
    const std::shared_ptr<librarian::UniqueDatabaseConnection> main = database->connection();
    if (!main)
        return 14;
    // Entries and hierarchy rows go with their lists (foreign keys).
    const int result = main->executeWithValues(
        "DELETE FROM List WHERE type = ?", {librarian::ValueVariant(int(librarian::EListType::Playlist))});
    // Only a delete that succeeded marks the database as modified; any other code goes back to the
    // caller unchanged.
    if (result == 0)
        main->markModified();
    return result;
}

std::shared_ptr<librarian::List>
ThirdPartyUpdateJob::playlistAt(const std::shared_ptr<librarian::Librarian>& library,
                                const std::shared_ptr<librarian::Database>& database,
                                const std::vector<std::string>& path, bool folder, int& code)
{
    auto list = std::make_shared<librarian::List>();
    code = database ? librarian::ListPath::resolve(*database, librarian::EListType::Playlist, path, folder,
                                                   -1, *list)
                    : librarian::error::NoDatabaseOfType;
    if (code)
        return nullptr;
    list->attachLibrarian(library);
    return list;
}

// Takes a snapshot, so call it again after either vector changes. Tracks that are not bound are
// left out, and as emplace keeps the first entry, a new track wins over an existing one with the
// same id.
void ThirdPartyUpdateJob::indexRunTracks()
{
    m_runTracksById.clear();
    m_runTracksById.reserve(m_newTracks.size() + m_existingTracks.size());
    for (const std::vector<TrackPointer>* tracks : {&m_newTracks, &m_existingTracks})
        for (const TrackPointer& track : *tracks)
            if (track && track->isBound())
                m_runTracksById.emplace(track->id(), track);
}

int ThirdPartyUpdateJob::addToList(librarian::List& list, const std::vector<long long>& ids)
{
    // Reading every member back from the database would cost more than the import itself.
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    std::vector<TrackPointer> tracks;
    tracks.reserve(ids.size());
    for (long long id : ids) {
        const auto known = m_runTracksById.find(id);
        TrackPointer track = known != m_runTracksById.end() ? known->second
                             : library                      ? library->track(id)
                                                            : nullptr;
        // Ids that resolve to no track are dropped and repeated ones kept: 7, 9, 7 with 9 unknown
        // adds 7 twice. Without the library, only indexed tracks are found.
        if (track)
            tracks.push_back(std::move(track));
    }
    return list.addTracks(tracks, -1, true, true);
}

ThirdPartyUpdateJob::ImportFlag::ImportFlag(std::weak_ptr<librarian::Librarian> held)
    : library(std::move(held))
{
    if (const std::shared_ptr<librarian::Librarian> locked = library.lock())
        locked->setImportInProgress(true);
}

ThirdPartyUpdateJob::ImportFlag::~ImportFlag()
{
    // The weak pointer does not keep the library alive; if it is gone by now, there is no flag
    // left to clear.
    if (const std::shared_ptr<librarian::Librarian> locked = library.lock())
        locked->setImportInProgress(false);
}

// The visit may have seen elements before a problem turns up, so what it gathered counts only when
// the result is empty. The device is left where reading stopped; reposition it before another
// pass.
QString ThirdPartyUpdateJob::xmlProblem(QIODevice& file, const ElementVisit& visit)
{
    // The readers recurse per folder level.
    constexpr int kMaxDepth = 256;
    QXmlStreamReader reader(&file);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The document element makes depth 1, so level 256 is still visited and level 257 ends
            // the check before its visit.
            if (++depth > kMaxDepth)
                return QStringLiteral("elements nested too deep");
            if (visit)
                visit(reader, depth);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            // A DOCTYPE that declares no entities passes.
            if (!reader.entityDeclarations().isEmpty())
                return QStringLiteral("entity declarations are not read");
            break;
        case QXmlStreamReader::EntityReference:
            return QStringLiteral("entity references are not read");
        default:
            break;
        }
    }
    // atEnd() also turns true on an error, so malformed or truncated XML leaves the loop and is
    // told apart here.
    return reader.hasError() ? reader.errorString() : QString();
}

bool ThirdPartyUpdateJob::enterChild(QXmlStreamReader& reader, const QString& name)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == name)
            return true;
        // Skips the whole subtree; otherwise the next read would descend into this element's
        // children.
        reader.skipCurrentElement();
    }
    return false;
}

// With children A, B, A, C and the name B, successive calls skip the first A, then stop at B, A
// and C. Each returned child must be read or skipped to its end before the next call, or the
// search continues inside it.
bool ThirdPartyUpdateJob::nextFromFirst(QXmlStreamReader& reader, const QString& name, bool& started)
{
    while (reader.readNextStartElement()) {
        if (started || reader.name() == name)
            return started = true;
        reader.skipCurrentElement();
    }
    return false;
}
