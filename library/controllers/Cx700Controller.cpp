/*
 * Remembers the path of the track on each deck and uses it to unload decks whose tracks lie on a
 * given drive or appear in a given map. It also queues jobs that count or list a drive's
 * unanalysed tracks: a count goes out as a signal, a list goes to the analysis queue property, and
 * the end of the job clears the drive's entry and its mark in the device model. Conversions handed
 * in as beacons stay in a list until they report done, and m_mutex guards that list together with
 * the updating flag.
 */
#include "library/controllers/Cx700Controller.h"

#include "library/analysis/GetUnanalyzedFilesOfDeviceJob.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianController.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "library/models/DeviceModel.h"
#include "core/statetree/StateMap.h"
#include "core/thread/ThreadHop.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/ConfigAccessors.h"

#include <algorithm>

Cx700Controller::Cx700Controller(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                 std::weak_ptr<librarian::Librarian> librarian,
                                 LibrarianController* librarianController,
                                 DevicesController* devicesController, JobController* jobController,
                                 QObject* qtParent)
    : QObject(qtParent), RefcountedStateNode(parent, "cx700", stateMap), m_librarian(std::move(librarian)),
      m_librarianController(librarianController), m_devicesController(devicesController),
      m_jobController(jobController)
{
    // Without a state map the deck count stays 0, so the deck loops of the other methods have
    // nothing to visit.
    if (!stateMap)
        return;
    m_addToAnalysisQueue = stateMap->findProperty("/Client/Librarian/Analyzer/AddTrackToAnalysisQueue");
    m_deckCount = int(configNumberOfDecks(stateMap));
    // A deck property the engine did not make stays null: looking it up would make an empty one.
    const auto existing = [&stateMap](const QString& path) {
        return stateMap->hasProperty(path) ? stateMap->findProperty(path) : vey::refptr<Property>();
    };
    // Paths count decks from 1, the containers from 0: Deck2 is at index 1 in all four. A missing
    // property is stored as null to keep the indexes aligned. All four are filled before the first
    // addObserver, since a report that arrives at once already indexes them.
    for (int deck = 1; deck <= m_deckCount; ++deck) {
        m_deckUnload.push_back(existing(QStringLiteral("/Engine/Deck%1/Track/Unload").arg(deck)));
        m_deckTrackName.push_back(existing(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck)));
        m_loadedPaths << QString();
        m_unloaded.push_back(false);
    }
    // Observing reports each deck's track at once.
    for (const vey::refptr<Property>& trackName : m_deckTrackName)
        if (trackName)
            trackName->addObserver(this);
}

Cx700Controller::~Cx700Controller()
{
    for (const vey::refptr<Property>& trackName : m_deckTrackName)
        if (trackName)
            trackName->removeObserver(this);
}

bool Cx700Controller::isUpdatingCxDatabase() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_isUpdatingCxDatabase;
}

void Cx700Controller::setDevicePathOfRunningExport(const QString& path)
{
    if (path == m_devicePathOfRunningExport)
        return;
    m_devicePathOfRunningExport = path;
    emit devicePathOfRunningExportChanged(path);
}

void Cx700Controller::addRunningConversion(const QSharedPointer<JobEndBeacon>& beacon)
{
    if (!beacon)
        return;
    // The default connection type queues a done that comes from another thread, so
    // onConvertJobDone runs on this object's thread and can name the beacon through sender().
    connect(beacon.data(), &JobEndBeacon::done, this, &Cx700Controller::onConvertJobDone);
    bool changed = false;
    {
        // List and flag change together under the lock, but the signal waits until it is released:
        // a slot that reads isUpdatingCxDatabase at once would lock the same mutex again and hang.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_runningConversions.append(beacon);
        changed = !m_isUpdatingCxDatabase;
        m_isUpdatingCxDatabase = true;
    }
    if (changed)
        emit isUpdatingCxDatabaseChanged(true);
}

void Cx700Controller::stateChanged(Property* property)
{
    if (!property)
        return;
    // True means the change was handed to this object's thread, where trackNameChanged then runs.
    // The deck containers have no lock of their own and rely on this.
    if (hopToThreadOf(this, property, [this](Property* held) { trackNameChanged(held); }))
        return;
    trackNameChanged(property);
}

void Cx700Controller::trackNameChanged(Property* property)
{
    for (int deck = 0; deck < m_deckCount; ++deck) {
        if (m_deckTrackName[std::size_t(deck)].get() != property)
            continue;
        // A deck this controller unloaded keeps the path it was given.
        if (!m_unloaded[std::size_t(deck)]) {
            vey::refptr<Translator> translator = translatorOf(property);
            m_loadedPaths[deck] = translator ? translator->string() : QString();
        }
        return;
    }
}

std::shared_ptr<librarian::Device> Cx700Controller::deviceForDevicePath(const QString& path) const
{
    // The library is held weakly; once it is gone, every lookup gives null and the callers do
    // nothing.
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    return library ? library->databaseForRootPath(path.toUtf8().toStdString()) : nullptr;
}

void Cx700Controller::convertDevice(const QString&) {}

void Cx700Controller::checkIfDriveHaveUnalyzedTracks(const QString& devicePath)
{
    if (!devicePath.isEmpty())
        startUnanalyzedTracksJob(devicePath, true);
}

void Cx700Controller::enqueueUnanalyzedFilesJob(const QString& devicePath)
{
    startUnanalyzedTracksJob(devicePath, false);
}

void Cx700Controller::startUnanalyzedTracksJob(const QString& devicePath, bool countOnly)
{
    const std::shared_ptr<librarian::Device> device = deviceForDevicePath(devicePath);
    if (!device || !m_jobController)
        return;
    const std::string root = device->path();
    // One job per drive, whichever kind it is: while a count runs, a request to list the same
    // drive ends here, and the other way round.
    if (m_unanalyzedTrackJobs.count(root))
        return;
    auto* job = new GetUnanalyzedFilesOfDeviceJob(device, countOnly);
    if (countOnly)
        connect(job, &GetUnanalyzedFilesOfDeviceJob::numberToAnalyze, this,
                &Cx700Controller::onUnanlyzedJobStarted);
    else
        connect(job, &GetUnanalyzedFilesOfDeviceJob::tracksToAnalyze, this,
                &Cx700Controller::startAnalysisJob);
    connect(job, &GetUnanalyzedFilesOfDeviceJob::pathOfDriveFinished, this,
            &Cx700Controller::onUnanlyzedJobFinished);
    // Registered before the job can end, so that its end finds the entry.
    m_unanalyzedTrackJobs[root] = {};
    const QSharedPointer<JobEndBeacon> beacon = m_jobController->enqueueJob(
        job, QStringLiteral("Get Unanalyzed Tracks of Drive"), QStringLiteral("Default"), true, false);
    if (!beacon) {
        // Nothing was enqueued (the job controller is shutting down).
        m_unanalyzedTrackJobs.erase(root);
        return;
    }
    m_unanalyzedTrackJobs[root] = beacon;
    setChecking(devicePath, true);
    if (countOnly)
        setDevicePathOfRunningExport(devicePath);
}

bool Cx700Controller::isJobGettingListOfTracksToAnalyzeFromDevice(const QString& devicePath) const
{
    // The empty placeholder that startUnanalyzedTracksJob stores before queueing counts as running
    // too.
    return m_unanalyzedTrackJobs.count(devicePath.toUtf8().toStdString()) > 0;
}

void Cx700Controller::setChecking(const QString& devicePath, bool checking)
{
    if (!m_devicesController)
        return;
    DeviceModel& model = m_devicesController->deviceModel();
    const QModelIndex row = model.indexOfDevicePath(devicePath);
    if (row.isValid())
        model.setData(row, checking, DeviceModelRoles::IsCheckingUnanalyzedTracks);
}

void Cx700Controller::interruptAllCxDatabaseUpdate()
{
    // The copied shared pointers also keep the beacons alive while onConvertJobDone takes them out
    // of m_runningConversions.
    QList<QSharedPointer<JobEndBeacon>> running;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        running = m_runningConversions;
    }
    // Outside the lock: a job taken out of the queue reports its end at once.
    for (const QSharedPointer<JobEndBeacon>& beacon : running)
        beacon->abortRegisteredJob();
}

void Cx700Controller::interruptCxDatabaseUpdate(const QString&) {}

bool Cx700Controller::isDriveExporting(const QString&) const
{
    return false;
}

void Cx700Controller::onIncompatibleTracks(int incompatibleTracks, int unanalyzedTracks, int missingTracks)
{
    if (incompatibleTracks != 0 || unanalyzedTracks != 0 || missingTracks != 0)
        emit incompatibleCxTracks(incompatibleTracks, unanalyzedTracks, missingTracks);
}

void Cx700Controller::unloadDecks(const QMap<QString, QString>& unloadTracks)
{
    for (int deck = 0; deck < m_deckCount; ++deck) {
        const auto found = unloadTracks.constFind(m_loadedPaths.at(deck));
        if (found == unloadTracks.constEnd())
            continue;
        // Flag and path are set before the unload is triggered, because that can change the track
        // name, and trackNameChanged would then overwrite the new path. With the map {"/a/x.mp3":
        // "/b/x.mp3"}, a deck playing "/a/x.mp3" now counts as holding "/b/x.mp3" and is unloaded.
        m_unloaded[std::size_t(deck)] = true;
        m_loadedPaths[deck] = found.value();
        if (auto unload = translatorCast<TwoStateTranslator>(m_deckUnload[std::size_t(deck)]))
            unload->toggle(true);
    }
}

void Cx700Controller::unloadDecksByDrive(const QString& drive)
{
    // The drive itself or a path below it: "/media/usb1" is not a prefix of "/media/usb10/...".
    const QString below = drive.endsWith(QLatin1Char('/')) ? drive : drive + QLatin1Char('/');
    for (int deck = 0; deck < m_deckCount; ++deck) {
        const QString& loaded = m_loadedPaths.at(deck);
        if (loaded != drive && !loaded.startsWith(below))
            continue;
        // m_unloaded is left alone here, unlike in unloadDecks, so this call does not stop the
        // deck's remembered path from following its track name.
        if (auto unload = translatorCast<TwoStateTranslator>(m_deckUnload[std::size_t(deck)]))
            unload->toggle(true);
    }
}

void Cx700Controller::startAnalysisJob(const QVector<int64_t>& universalIdsOfAddedTracks)
{
    if (universalIdsOfAddedTracks.isEmpty())
        return;
    if (auto add = translatorCast<Int64ArrayTranslator>(m_addToAnalysisQueue))
        add->setArray(universalIdsOfAddedTracks);
}

void Cx700Controller::onUnanlyzedJobStarted(const std::string& drivePath, int unanalyzedTracks)
{
    if (unanalyzedTracks != 0)
        emit unanalyzedCxTracks(QString::fromStdString(drivePath), unanalyzedTracks);
}

void Cx700Controller::onUnanlyzedJobFinished(const std::string& devicePath)
{
    // The job that reports is done; so is any whose beacon no longer waits.
    m_unanalyzedTrackJobs.erase(devicePath);
    for (auto entry = m_unanalyzedTrackJobs.begin(); entry != m_unanalyzedTrackJobs.end();) {
        // An entry without a beacon is one that is just being queued, so it must stay.
        if (entry->second && !entry->second->isPending())
            entry = m_unanalyzedTrackJobs.erase(entry);
        else
            ++entry;
    }
    const QString path = QString::fromStdString(devicePath);
    // The entry was erased above, so the lookup finds none and the row's mark is cleared.
    setChecking(path, isJobGettingListOfTracksToAnalyzeFromDevice(path));
}

void Cx700Controller::onConvertJobDone()
{
    // A call that does not come from a beacon's signal has no such sender and changes nothing.
    auto* beacon = qobject_cast<JobEndBeacon*>(sender());
    if (!beacon)
        return;
    bool updating = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_runningConversions.erase(std::remove_if(m_runningConversions.begin(), m_runningConversions.end(),
                                                  [beacon](const QSharedPointer<JobEndBeacon>& entry) {
                                                      return entry.data() == beacon;
                                                  }),
                                   m_runningConversions.end());
        // The result is copied under the lock, so the signal below reports the state this removal
        // produced. With two conversions the first end reports true, the second false, and then
        // the export path is emptied as well.
        updating = m_isUpdatingCxDatabase = !m_runningConversions.isEmpty();
    }
    emit isUpdatingCxDatabaseChanged(updating);
    if (!updating)
        setDevicePathOfRunningExport(QString());
}
