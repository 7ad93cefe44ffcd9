#include "streaming/providers/StreamingProvider.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/util/ConfigAccessors.h"
#include "streaming/providers/StreamingCache.h"
#include "translators/TwoStateTranslator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStorageInfo>
#include <QUuid>

#include <algorithm>
#include <random>

// Its debug lines (every progress report) show only when the logging rules ask for them.
Q_LOGGING_CATEGORY(streamingLog, "streaming", QtInfoMsg)

namespace {

// Changing it loses every file downloaded under the old names.
constexpr const char* TrackIdSalt = "Tm5xQe8K";

const char* statusLabel(HTTPStatus status)
{
    switch (int(status)) {
    case 0:
        return "Inactive";
    case 2:
        return "Connecting";
    case 4:
        return "Downloading";
    default:
        return "Unknown";
    }
}

} // namespace

StreamingProvider::StreamingProvider(const QString& name, QObject* parent, StateMap* stateMap)
    : QObject(parent), m_stateMap(stateMap), m_name(name),
      m_settingsKey(QStringLiteral("Streaming/%1/IsIntegrated").arg(name)),
      m_downloadManager(std::make_unique<HTTPDownloadManager>())
{
    registerStreamingMetaTypes();
    qRegisterMetaType<std::vector<Streaming::Category>>("std::vector<Streaming::Category>");
    m_downloadManager->setCallback(
        [this](const std::shared_ptr<HTTPDownloadJob>& job, HTTPStatus status, std::uint64_t total,
               std::uint64_t current) { return onDownloadStatus(job, status, total, current); });
    m_cacheFolder = streamingCacheFolder() + "/" + name.toStdString();
    for (const char* sub : {"/downloads", "/data"})
        QDir().mkpath(QString::fromStdString(m_cacheFolder + sub));
    removeUnloadedDownloads({});
    const bool player = stateMap && configPlayer(stateMap);
    m_integrated = QSettings().value(m_settingsKey, !player).toBool();
    emit isIntegratedChanged(m_integrated);
    const unsigned decks = stateMap ? configNumberOfDecks(stateMap) : 0;
    for (unsigned deck = 0; deck < decks; ++deck)
        m_preparing.emplace_back(false);
}

StreamingProvider::~StreamingProvider()
{
    removeUnloadedDownloads({});
    m_downloadManager->cancelAll();
    // Reports of transfers still ending must not reach a provider that is half gone.
    m_downloadManager->setCallback(nullptr);
    m_downloadManager.reset();
}

QString StreamingProvider::accountLabel() const
{
    std::lock_guard<std::mutex> lock(m_labelMutex);
    return m_accountLabel;
}

void StreamingProvider::setAccountLabel(const QString& label)
{
    std::lock_guard<std::mutex> lock(m_labelMutex);
    m_accountLabel = label;
}

void StreamingProvider::setIntegrated(bool on)
{
    if (on == m_integrated)
        return;
    m_integrated = on;
    emit isIntegratedChanged(on);
    QSettings().setValue(m_settingsKey, on);
}

QString StreamingProvider::getSha1TrackId(const std::string& id) const
{
    const QByteArray salted = QByteArray::fromStdString(id) + TrackIdSalt;
    return QString::fromLatin1(QCryptographicHash::hash(salted, QCryptographicHash::Sha1).toHex());
}

void StreamingProvider::login(const QString& username, const QString& password)
{
    const QJsonObject auth{{QStringLiteral("provider"), m_name},
                           {QStringLiteral("username"), username},
                           {QStringLiteral("password"), password}};
    // One account per service: it is kept under the service's name.
    loginToService(m_name, QString::fromUtf8(QJsonDocument(auth).toJson(QJsonDocument::Compact)));
}

void StreamingProvider::logout()
{
    m_downloadManager->cancelAll();
    removeUnloadedDownloads({});
    logoutFromService();
}

void StreamingProvider::cancelDownload(int deck)
{
    m_downloadManager->cancelDownloads(deck);
}

void StreamingProvider::initiatePairing()
{
    emit startPairing(m_name);
}

void StreamingProvider::removeUnloadedDownloads(const QStringList& keepPaths)
{
    QDirIterator files(QString::fromStdString(downloadsFolder()), {QStringLiteral("*.*")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (keepPaths.contains(path))
            continue;
        qCDebug(streamingLog) << "Removing unloaded streaming track:" << path;
        QFile::remove(path);
        std::lock_guard<std::mutex> lock(m_aheadOfTimeMutex);
        m_aheadOfTime.erase(path.toStdString());
    }
}

int StreamingProvider::estimatedTrackSize(const Streaming::Track&)
{
    return 100000;
}

std::uint64_t StreamingProvider::bytesAvailable() const
{
    return std::uint64_t(QStorageInfo(QString::fromStdString(downloadsFolder())).bytesAvailable());
}

void StreamingProvider::expectTrackSize(const std::string& uri, int bytes)
{
    std::lock_guard<std::mutex> lock(m_expectedSizesMutex);
    m_expectedSizes.emplace(uri, bytes);
}

bool StreamingProvider::expectsTrackSize(const std::string& uri) const
{
    std::lock_guard<std::mutex> lock(m_expectedSizesMutex);
    return m_expectedSizes.count(uri) != 0;
}

std::map<std::string, Streaming::Track> StreamingProvider::aheadOfTimeDownloads() const
{
    std::lock_guard<std::mutex> lock(m_aheadOfTimeMutex);
    return m_aheadOfTime;
}

bool StreamingProvider::simBadNetworkSwitch() const
{
    // Its text reads "Off" when off, which is no false as a variant: ask the switch itself.
    static const QByteArray path("/Client/Preferences/SimBadNetwork");
    if (!m_stateMap || !m_stateMap->hasProperty(path))
        return false;
    const auto simulate = translatorCast<TwoStateTranslator>(m_stateMap->findProperty(path));
    return simulate && simulate->state();
}

bool StreamingProvider::simulateBadNetwork() const
{
    if (!simBadNetworkSwitch())
        return false;
    std::random_device device("default");
    std::mt19937 generator(device());
    return std::uniform_int_distribution<int>(1, 3)(generator) == 3;
}

void StreamingProvider::downloadTrackFile(const std::string& url, int deck, int tag,
                                          const Streaming::Track& track, bool play,
                                          const std::string& extension)
{
    if (isTrackTooLong(track)) {
        emit showTrackTooLong();
        return;
    }
    std::int64_t required = estimatedTrackSize(track);
    {
        std::lock_guard<std::mutex> lock(m_expectedSizesMutex);
        const auto expected = m_expectedSizes.find(track.uri);
        if (expected != m_expectedSizes.end())
            required = expected->second;
    }
    if (std::int64_t(bytesAvailable()) < required) {
        emit showNotEnoughSpace();
        return;
    }
    const std::string path =
        downloadsFolder() + "/" + getSha1TrackId(track.id).toStdString() + "." + extension;
    const bool transferring = m_downloadManager->isTransferring(path);
    if (transferring && m_downloadManager->hasJobFor(path, deck))
        return;
    if (!transferring && QFile::exists(QString::fromStdString(path))) {
        if (deck >= 0)
            emit downloadCompleted(accountLabel(), QString::fromStdString(path), deck, track, play);
        return;
    }
    if (hasPreparingFlag(deck))
        m_preparing[std::size_t(deck - 1)].store(true);
    m_downloadManager->cancelDownloads(deck);
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    {
        std::lock_guard<std::mutex> setUp(m_setUpMutex);
        const bool badNetwork = simulateBadNetwork();
        const auto job = m_downloadManager->startDownload(id, track, path, deck, url, tag, play, badNetwork,
                                                          std::uint64_t(std::max<std::int64_t>(required, 0)));
        std::lock_guard<std::mutex> lock(m_activeJobsMutex);
        m_activeJobs[id] = job;
    }
    if (hasPreparingFlag(deck))
        m_preparing[std::size_t(deck - 1)].store(false);
    emit downloadStarted(deck, QString::fromStdString(path), track);
}

bool StreamingProvider::onDownloadStatus(const std::shared_ptr<HTTPDownloadJob>& job, HTTPStatus status,
                                         std::uint64_t totalBytes, std::uint64_t currentBytes)
{
    switch (status) {
    case HTTPFailed:
    case HTTPAborted:
    case HTTPCompleted:
        reportDownloadEnd(job, status);
        return true;
    case HTTPContentLength: {
        const std::int64_t size = totalBytes ? std::int64_t(totalBytes) : estimatedTrackSize(job->track);
        {
            std::lock_guard<std::mutex> lock(m_expectedSizesMutex);
            const auto expected = m_expectedSizes.find(job->track.uri);
            if (expected != m_expectedSizes.end()) {
                if (expected->second != size) {
                    emit trackQualityMismatch(job->deck);
                    return false;
                }
                m_expectedSizes.erase(expected);
            }
        }
        if (std::int64_t(bytesAvailable()) < size) {
            emit showNotEnoughSpace();
            return false;
        }
        return true;
    }
    default:
        emit downloadProgress(job->deck, totalBytes, currentBytes);
        qCDebug(streamingLog).nospace()
            << "Status: " << statusLabel(status) << ", got " << currentBytes << " of " << totalBytes;
        return true;
    }
}

void StreamingProvider::reportDownloadEnd(const std::shared_ptr<HTTPDownloadJob>& job, HTTPStatus status)
{
    const QString path = QString::fromStdString(job->path);
    const int deck = job->deck;
    if (status == HTTPCompleted) {
        qCDebug(streamingLog) << "Download completed:" << path;
        if (deck < 0) {
            std::lock_guard<std::mutex> lock(m_aheadOfTimeMutex);
            if (QFile::exists(path))
                m_aheadOfTime[job->path] = job->track;
        } else {
            emit downloadCompleted(accountLabel(), path, deck, job->track, job->play);
        }
    } else if (status == HTTPAborted) {
        qCDebug(streamingLog) << "Download aborted:" << path;
        if (deck >= 0) {
            const bool preparing = hasPreparingFlag(deck) && m_preparing[std::size_t(deck - 1)].load();
            if (!preparing && !m_downloadManager->isDeckBusy(deck, job->path))
                emit downloadAborted(accountLabel(), deck, path);
            else
                emit downloadSkipped(accountLabel(), deck, path);
        }
    } else {
        qCDebug(streamingLog) << "Download error:" << path << QString::fromStdString(job->error);
        if (job->attempts > 2) {
            qCDebug(streamingLog) << "Download error:" << path;
            if (deck >= 0) {
                emit showDownloadFailed(QString::fromStdString(job->track.title),
                                        QStringLiteral("Please check your internet connection"));
                emit downloadAborted(accountLabel(), deck, path);
            }
        } else {
            m_downloadManager->retryDownload(job, simulateBadNetwork());
        }
    }
    std::lock_guard<std::mutex> lock(m_activeJobsMutex);
    m_activeJobs.erase(job->id);
}

Streaming::APIAction StreamingProvider::currentSearchAction()
{
    std::lock_guard<std::mutex> lock(searchMutex);
    return currentAction;
}

void StreamingProvider::setCurrentSearchAction(const Streaming::APIAction& action)
{
    std::lock_guard<std::mutex> lock(searchMutex);
    currentAction = action;
}
