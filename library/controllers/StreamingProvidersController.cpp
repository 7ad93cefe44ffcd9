#include "library/controllers/StreamingProvidersController.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/util/ConfigAccessors.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/LibrarianControllerSupport.h"
#include "library/controllers/StreamingAccountsController.h"
#include "library/jobs/JobController.h"
#include "streaming/beatport/BeatportProvider.h"
#include "streaming/providers/TidalProvider.h"
#include "streaming/soundcloud/SoundCloudProvider.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDebug>
#include <QThread>
#include <QUrl>

#include <algorithm>

using namespace librarianControllerSupport;

void registerStreamingMetaTypes();

StreamingProvidersController::StreamingProvidersController(vey::INode* parent,
                                                           const vey::refptr<StateMap>& stateMap,
                                                           LibrarianController* librarian,
                                                           ProviderFactory factory)
    : RefcountedStateNode(parent, "StreamingProviders", stateMap), m_stateMap(stateMap.get()),
      m_librarian(librarian)
{
    registerStreamingMetaTypes();
    m_activeProvider = createProperty("ActiveProvider", StateValue::makeStringValue(""));
    createProperty("ShowLoginPanel", StateValue::makeTwoStateValue("Hide", "Show", false));
    m_pairingPanel = createProperty("ShowPairingPanel", StateValue::makeTwoStateValue("Hide", "Show", false));
    createProperty("ShowUtilityPanel", StateValue::makeTwoStateValue("Hide", "Show", false));
    m_logoutSpinner = createProperty("LogoutSpinner", StateValue::makeTwoStateValue("Hide", "Show", false));
    m_clearSpinner = createProperty("ClearSpinner", StateValue::makeTwoStateValue("Hide", "Show", false));
    for (unsigned deck = 1; deck <= configNumberOfDecks(m_stateMap); ++deck)
        for (const char* name : {"StreamingCheckTrack", "StreamingUnloadTrack"})
            createProperty(QStringLiteral("Deck%1/%2").arg(deck).arg(QLatin1String(name)).toStdString(),
                           StateValue::makeStringValue(""));
    if (factory) {
        m_providers = factory(m_stateMap, this);
    } else {
        // In the order the screens list them.
        m_providers = {new TidalProvider(this, m_stateMap), new BeatportProvider(this, m_stateMap),
                       new SoundCloudProvider(this, m_stateMap)};
        for (StreamingProvider* each : m_providers)
            each->startService();
    }
    // Deck properties this player lacks are left alone.
    const auto engineProperty = [this](unsigned deck, const char* name) {
        const QByteArray path =
            QStringLiteral("/Engine/Deck%1/Track/%2").arg(deck).arg(QLatin1String(name)).toUtf8();
        return m_stateMap && m_stateMap->hasProperty(path) ? m_stateMap->findProperty(path)
                                                           : vey::refptr<Property>();
    };
    m_decks.resize(configNumberOfDecks(m_stateMap));
    for (unsigned deck = 1; deck <= m_decks.size(); ++deck) {
        DeckWatch& watch = m_decks[deck - 1];
        watch.trackName = engineProperty(deck, "TrackName");
        watch.playPosition = engineProperty(deck, "PlayPosition");
        watch.playing = engineProperty(deck, "PlayPauseLEDState");
        watch.endReached = engineProperty(deck, "TrackEndReached");
        watch.trackUri = engineProperty(deck, "TrackUri");
        for (const auto& observed : {watch.trackName, watch.playPosition, watch.playing, watch.endReached})
            if (observed)
                observed->addObserver(this);
    }
    createBrowsing();
    QStringList names;
    for (StreamingProvider* each : m_providers) {
        names.append(each->name());
        attach(each);
    }
    m_model.setStringList(names);
}

StreamingProvidersController::~StreamingProvidersController()
{
    for (const DeckWatch& watch : m_decks)
        for (const auto& observed : {watch.trackName, watch.playPosition, watch.playing, watch.endReached})
            if (observed)
                observed->removeObserver(this);
    std::lock_guard<std::mutex> lock(m_pingMutex);
    abandonPing();
}

void StreamingProvidersController::stateChanged(Property* property)
{
    // The engine's threads change the decks: the services hear of it on ours.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, changed = vey::refptr<Property>(property)] { deckStateChanged(changed); },
            Qt::QueuedConnection);
        return;
    }
    deckStateChanged(vey::refptr<Property>(property));
}

void StreamingProvidersController::deckStateChanged(const vey::refptr<Property>& property)
{
    const auto text = [](const vey::refptr<Property>& of) {
        const auto translator = of ? of->translator() : vey::refptr<Translator>();
        return translator ? translator->string() : QString();
    };
    for (int deck = 0; deck < int(m_decks.size()); ++deck) {
        DeckWatch& watch = m_decks[std::size_t(deck)];
        DeckRecord& loaded = watch.loaded;
        if (property == watch.playPosition) {
            const auto now = std::chrono::steady_clock::now();
            const auto position = translatorCast<NormalizedFloatTranslator>(property);
            // Services want to follow the play, not every block of it.
            if (!loaded.provider || !position || now - loaded.lastReport < std::chrono::milliseconds(501))
                return;
            loaded.lastReport = now;
            const float at = position->value();
            loaded.provider->onDeckPosition(deck, quint32(float(loaded.track.duration) * at), at);
            return;
        }
        if (property == watch.trackName) {
            const QString path = text(property);
            if (!loaded.path.isEmpty() && loaded.path != path) {
                if (loaded.provider)
                    loaded.provider->onDeckTrackUnloaded(deck);
                loaded = DeckRecord();
                if (const auto uri = translatorCast<StringTranslator>(watch.trackUri))
                    uri->setString(QString());
            }
            if (!path.isEmpty() && watch.downloaded.path == path) {
                loaded = watch.downloaded;
                watch.downloaded = DeckRecord();
                if (const auto uri = translatorCast<StringTranslator>(watch.trackUri))
                    uri->setString(QString::fromStdString(loaded.track.uri));
                if (loaded.provider)
                    loaded.provider->onDeckTrackLoaded(deck, path, QString::fromStdString(loaded.track.id));
            }
            return;
        }
        if (property == watch.playing) {
            const auto play = translatorCast<TwoStateTranslator>(property);
            if (loaded.provider && play) {
                if (play->state())
                    loaded.provider->deckPlayStarted(deck);
                else
                    loaded.provider->deckPlayPaused(deck);
            }
            return;
        }
        if (property == watch.endReached) {
            const auto end = translatorCast<TwoStateTranslator>(property);
            if (!end || !end->state())
                return;
            end->toggle(false);
            if (loaded.provider)
                loaded.provider->deckTrackEndReached(deck);
            return;
        }
    }
}

StreamingProvider* StreamingProvidersController::provider(const QString& name) const
{
    for (StreamingProvider* each : m_providers)
        if (each->name() == name)
            return each;
    return nullptr;
}

QObject* StreamingProvidersController::getProvider(const QString& name) const
{
    return provider(name);
}

vey::refptr<Property> StreamingProvidersController::deckProperty(int deck, const char* name) const
{
    const QByteArray path = QStringLiteral("/Engine/Deck%1/%2").arg(deck).arg(QLatin1String(name)).toUtf8();
    return m_stateMap && m_stateMap->hasProperty(path) ? m_stateMap->findProperty(path)
                                                       : vey::refptr<Property>();
}

void StreamingProvidersController::cancelLogoutSpinner()
{
    turn(m_logoutSpinner, false);
}

void StreamingProvidersController::cancelClearSpinner()
{
    turn(m_clearSpinner, false);
}

bool StreamingProvidersController::isDeck(int deck) const
{
    // Deck numbers come from the screens and scripts: a wrong one is ignored, never indexed.
    if (deck >= 1 && deck <= int(configNumberOfDecks(m_stateMap)))
        return true;
    qWarning() << "Streaming: no deck" << deck;
    return false;
}

void StreamingProvidersController::attach(StreamingProvider* each)
{
    StreamingAccountsController* accounts =
        m_librarian ? m_librarian->streamingAccountsController() : nullptr;
    const auto ended = [this](int deck) {
        if (deck < 1 || deck > int(configNumberOfDecks(m_stateMap)))
            return;
        turn(deckProperty(deck, "Downloading"), false);
        turn(deckProperty(deck, "PreparingDownload"), false);
    };
    // The providers report from their workers' threads: everything here runs on ours.
    connect(
        each, &StreamingProvider::loginSucceeded, this,
        [this, accounts](const QString& providerName, const QString& label, const QString& auth) {
            if (accounts)
                accounts->onLoginSucceeded(providerName, label, auth);
            turn(m_pairingPanel, false);
            emit hideLoginDialog();
            emit loginSuccessful(providerName);
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::loginFailed, this,
        [this, accounts](const QString& providerName, const QString& message, bool clear) {
            if (accounts)
                accounts->onLoginFailed(providerName, message, clear);
            // A service that pairs says why in its pairing dialog.
            if (StreamingProvider* failed = provider(providerName); failed && failed->usesPairing())
                emit pairingError(message);
            emit loginFailed(providerName, message);
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::loggedOut, this,
        [this, accounts](const QString& label) {
            cancelLogoutSpinner();
            cancelClearSpinner();
            if (m_librarian)
                m_librarian->onLoggedOut(label);
            if (accounts)
                accounts->onLoggedOut(label);
            emit loggedOut(label);
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::downloadCompleted, this,
        [this, ended, each](const QString&, const QString& path, int deck, const Streaming::Track& track,
                            bool play) {
            ended(deck);
            if (deck >= 1 && deck <= int(m_decks.size()))
                m_decks[std::size_t(deck - 1)].downloaded = DeckRecord{each, track, path, {}};
            onDownloadCompleted(path, deck, play);
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::downloadStarted, this,
        [this](int deck, const QString&, const Streaming::Track&) {
            if (!isDeck(deck))
                return;
            turn(deckProperty(deck, "Downloading"), true);
            turn(deckProperty(deck, "PreparingDownload"), false);
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::downloadProgress, this,
        [this](int deck, quint64 total, quint64 current) {
            if (deck < 1 || deck > int(configNumberOfDecks(m_stateMap)))
                return;
            // A transfer that announced no size shows none of it done.
            const int percent = total ? int(std::min<quint64>(100, current * 100 / total)) : 0;
            if (const auto progress =
                    translatorCast<IntegerTranslator>(deckProperty(deck, "DownloadProgress")))
                progress->setUnnormalized(percent);
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::downloadAborted, this,
        [this, ended](const QString&, int deck, const QString&) {
            ended(deck);
            turn(deckProperty(deck, "PlayAfterDownload"), false);
        },
        Qt::QueuedConnection);
    connect(each, &StreamingProvider::pairingCode, this, &StreamingProvidersController::pairingCode,
            Qt::QueuedConnection);
    connect(each, &StreamingProvider::pairingURI, this, &StreamingProvidersController::pairingURI,
            Qt::QueuedConnection);
    connect(each, &StreamingProvider::pairingCountdown, this, &StreamingProvidersController::pairingCountdown,
            Qt::QueuedConnection);
    connect(each, &StreamingProvider::pairingError, this, &StreamingProvidersController::pairingError,
            Qt::QueuedConnection);
}

void StreamingProvidersController::setActiveProvider(const QString& name)
{
    if (!provider(name) || name == m_active)
        return;
    m_active = name;
    if (const auto text = translatorCast<StringTranslator>(m_activeProvider))
        text->setString(name);
    switchBrowsing(provider(name));
    emit activeProviderChanged(name);
}

void StreamingProvidersController::showAddAccountDialog(const QString& name, bool networkChecked,
                                                        bool networkIsRunning)
{
    StreamingProvider* chosen = provider(name);
    if (!chosen)
        return;
    if (!networkChecked) {
        checkNetworkConnection(StreamingPingJob::AddAccount, name);
        return;
    }
    if (!networkIsRunning) {
        emit showNoNetwork();
        return;
    }
    if (!chosen->usesPairing()) {
        emit showLoginDialog(name);
        return;
    }
    turn(m_pairingPanel, true);
    emit showPairingDialog(name, chosen->linkAddress());
    chosen->initiatePairing();
}

void StreamingProvidersController::checkNetworkConnection(StreamingPingJob::StreamingPingCaller caller,
                                                          const QString& providerName)
{
    StreamingProvider* target = provider(providerName.isEmpty() ? m_active : providerName);
    // This player has no network manager to ask for its services: the ping alone decides.
    JobController* jobs = m_librarian ? m_librarian->jobController() : nullptr;
    if (!target || !jobs)
        return;
    const QString key = QStringLiteral("networkcheck:") + providerName;
    std::lock_guard<std::mutex> lock(m_pingMutex);
    emit showStreamingModal(key, QStringLiteral("Connecting to ") + providerName,
                            QStringLiteral("Checking network connection"));
    abandonPing();
    auto* job = new StreamingPingJob(providerName, target->pingUrl(), caller, m_pingPause);
    m_pendingPing = job->abandonFlag();
    const std::uint64_t serial = ++m_pingSerial;
    connect(
        job, &StreamingPingJob::pingSuccessful, this,
        [this, serial](const QString& name, bool success, StreamingPingJob::StreamingPingCaller asker) {
            {
                std::lock_guard<std::mutex> check(m_pingMutex);
                if (serial != m_pingSerial || !m_pendingPing)
                    return;
                m_pendingPing.reset();
            }
            onPingSuccessful(name, success, asker);
        },
        Qt::QueuedConnection);
    jobs->enqueueJob(job, QStringLiteral("Streaming ping check job"));
}

void StreamingProvidersController::abandonPing()
{
    if (m_pendingPing)
        m_pendingPing->store(true);
    m_pendingPing.reset();
}

void StreamingProvidersController::onPingSuccessful(const QString& providerName, bool success,
                                                    StreamingPingJob::StreamingPingCaller caller)
{
    if (!m_librarian)
        return;
    emit dismissStreamingModal(QStringLiteral("networkcheck:") + providerName);
    if (caller == StreamingPingJob::AddAccount)
        showAddAccountDialog(providerName, true, success);
}

void StreamingProvidersController::showUtilityDialog()
{
    if (provider(m_active))
        emit showUtility(m_active);
}

void StreamingProvidersController::displayLogout(bool)
{
    if (StreamingProvider* active = provider(m_active)) {
        turn(m_logoutSpinner, true);
        active->logout();
    }
}

void StreamingProvidersController::streamingModalCancelled(const QString& key)
{
    // Whatever the user gave up on, the network check in progress goes with it.
    {
        std::lock_guard<std::mutex> lock(m_pingMutex);
        abandonPing();
    }
    emit dismissStreamingModal(key);
}

void StreamingProvidersController::cancelPairing()
{
    turn(m_pairingPanel, false);
    if (StreamingProvider* active = provider(m_active))
        active->cancelPairing();
}

void StreamingProvidersController::getAndLoadTrackByUri(const QString& uri, int deck, int expectedSize,
                                                        bool play)
{
    // "streaming:", "", provider, kind, id; the provider's name and the id are escaped.
    const QStringList parts = uri.split(QLatin1Char('/'));
    StreamingProvider* owner =
        parts.size() >= 5 ? provider(QUrl::fromPercentEncoding(parts[2].toUtf8())) : nullptr;
    if (!owner) {
        qWarning() << "Streaming: no provider for" << uri;
        return;
    }
    if (!isDeck(deck))
        return;
    if (expectedSize > 0)
        owner->expectTrackSize(uri.toStdString(), expectedSize);
    turn(deckProperty(deck, "PlayAfterDownload"), play);
    turn(deckProperty(deck, "PreparingDownload"), true);
    owner->getTrackById(QUrl::fromPercentEncoding(parts.last().toUtf8()), deck, play);
}

void StreamingProvidersController::cancelDownload(int deck)
{
    if (!isDeck(deck))
        return;
    for (StreamingProvider* each : m_providers)
        each->cancelDownload(deck);
}

void StreamingProvidersController::onDownloadCompleted(const QString& path, int deck, bool play)
{
    if (!m_downloaded.contains(path))
        m_downloaded.append(path);
    if (!isDeck(deck) || !m_librarian)
        return;
    m_librarian->onDownloadedTrackProcessed(path, deck, play);
}
