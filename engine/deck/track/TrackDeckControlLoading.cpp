// Loading a track: the path asked for, the load worker's reader and track data, the
// hand-over to the track deck, failures and time-outs, and unloading.

#include "engine/deck/track/TrackDeckControl.h"
#include "engine/deck/track/TrackDeckControlSupport.h"

#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/LoopRollControl.h"
#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/QuickCueControl.h"
#include "engine/deck/controls/SlicerControl.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/controls/TimeDisplayControl.h"
#include "engine/mixer/MixerChannelControl.h"
#include "network/nfs/NfsPath.h"
#include "engine/preferences/InstantDoubleControl.h"
#include "engine/root/AutoPlayControl.h"
#include "engine/root/TesselTimer.h"
#include "engine/sync/BeatGridControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

using namespace deckprops;
using namespace trackDeckControlSupport;

namespace {

// Without an application object there is no main thread to compare with, and the caller's thread
// counts as it.
bool onMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Sizes are 64 bit but the properties hold int: 3000000000 becomes 2147483647 instead of wrapping
// to a negative number, and anything below -1 becomes -1.
int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, -1, 2147483647));
}

} // namespace

// Network paths, and any path while the network id is not available, come back unchanged.
QString TrackDeckControl::networkPathFor(const QString& path) const
{
    if (isNfsPath(path) || !stateMap() || !stateMap()->hasProperty(QByteArray("/Network/NetworkId")))
        return path;
    const QString id = text(stateMap()->findProperty("/Network/NetworkId").get());
    const QString root = veyUtils::deviceRootPath(path);
    QString device;
    if (m_hotPlugger)
        device = m_hotPlugger->deviceNameForPath(root);
    if (device.isEmpty())
        device = QStringLiteral("(Unknown)");
    const QString rest = root == QLatin1String("/") ? path : path.mid(root.size());
    return QStringLiteral("net://") + id.mid(1, id.size() - 2) + QLatin1Char('/') + device +
           (rest.startsWith(QLatin1Char('/')) ? rest : QLatin1Char('/') + rest);
}

void TrackDeckControl::onTrackNameChanged(Property* property)
{
    if (!onMainThread()) {
        // The posted call holds references to the control and the property, so both are still
        // there when it runs on the main thread.
        vey::refptr<TrackDeckControl> self(this);
        vey::refptr<Property> held(property);
        if (m_timer)
            m_timer->post([self, held] { self->onTrackNameChanged(held.get()); });
        return;
    }
    // The guard is set while this class itself writes TrackName, to clear it or put the old name
    // back. Such a write is not a request to load.
    if (m_trackNameGuard)
        return;
    const QString path = text(m_props[TrackName].get());
    if (path.isEmpty())
        return;
    qCInfo(lcEngineTrackdeck).noquote() << "[ Deck" << m_deckIndex + 1 << "] Track loading: " << path;
    // onLoad and onUnLoad compare the fader with this snapshot and reset it only if it has not
    // been touched since.
    m_speedSettingsAtRequest = m_speedSlider->settings();
    // Limits the wait for the reader: onFinishedReaderCreation stops the timer, and if it runs out
    // onReaderTimeout gives up the load.
    m_readerTimeout.start();
    setOn(m_props[SongLoading].get(), true);
    if (stateMap() && stateMap()->hasProperty(QByteArray("/Qml/ShowLoadToDeckMenu")))
        setOn(stateMap()->findProperty("/Qml/ShowLoadToDeckMenu").get(), false);

    auto info = vey::makeRefcounted<ReaderPreparationInfo>();
    info->path = path;
    // abortLoading leaves the worker cancelled. If the flag stayed set, this request would be
    // carried out but its result would never be reported.
    m_worker.setCancelled(false);
    emit m_worker.notifyReaderCreation(info);

    const int slash = path.lastIndexOf(QLatin1Char('/'));
    setText(m_props[FileName].get(), veyUtils::foldAccents(slash < 0 ? path : path.mid(slash + 1)));
    setText(m_props[TrackNetworkPath].get(), networkPathFor(path));
}

// Streamed tracks leave the browser open even when the setting is on. A null track changes nothing
// either.
void TrackDeckControl::applyHideBrowser(ITrackData* trackData)
{
    if (!stateMap() || !configFlag(stateMap().get(), "/Configuration/HideBrowserOnTrackLoad"))
        return;
    if (trackData && !trackData->uri().startsWith(QLatin1String("streaming://")))
        setOn(stateMap()->findProperty("/GUI/ShowBrowseView").get(), false);
}

// Second stage of a load, back from the worker: checks that the track can be used, moves the old
// track out, takes the new one over and asks for the hand-over to the track deck. Up to the suffix
// check a failure leaves the old track in place.
void TrackDeckControl::onFinishedReaderCreation(vey::refptr<ReaderPreparationInfo> info)
{
    if (!info)
        return;
    if (info->status == 2) {
        handleFailedPreparation(info->error);
        return;
    }
    if (info->status != 1)
        return;
    m_readerTimeout.stop();
    const vey::refptr<ITrackData> trackData = info->trackData;
    if (!trackData)
        return;
    // Here rather than on the worker: another deck may be loading the same track data, and its
    // grid is read on this thread.
    const vey::refptr<BeatGrid> grid = trackData->beatGrid();
    vey::refptr<BeatGrid> provisional;
    // A missing or invalid grid is replaced by the constant one the worker built. A valid grid,
    // perhaps already in use by another deck, is left alone.
    if ((!grid || !grid->valid) && info->provisionalGrid) {
        trackData->setBeatGrid(info->provisionalGrid, true);
        provisional = info->provisionalGrid;
    }
    const bool hasReader = trackData->hasReaderSource();
    if (!hasReader)
        qCWarning(lcEngineTrackdeck).noquote() << "Failed to create a reader in the reader for " << info->path
                                               << " in the reader creation thread.";
    // The entries to match include the dot, and case does not count: "song.FLAC" gives ".FLAC" and
    // matches ".flac".
    const QString suffix = QStringLiteral(".") + QFileInfo(info->path).suffix();
    bool supported = false;
    for (const QString& entry : m_supportedSuffixes)
        supported = supported || entry.compare(suffix, Qt::CaseInsensitive) == 0;
    if (!hasReader || !supported) {
        abortLoading();
        return;
    }
    applyHideBrowser(trackData.get());
    // A loaded path means that a track is still on the deck. Its data is parked in
    // m_previousTrackData, by which unloadTrack recognises a replacement and keeps the new track's
    // name and loading state.
    if (!m_loadedPath.isEmpty()) {
        m_previousTrackData = m_trackData;
        setOn(m_props[Unload].get(), true);
    }
    // Assigned after the unload, because unloadTrack disconnects and clears whatever m_trackData
    // holds.
    m_trackData = trackData;
    // After the unload of the track before, which forgets its own.
    m_provisionalGrid = provisional;
    setText(m_props[Source].get(), trackData->source());
    onTrackDataLoaded(info->path, trackData);
    if (isOn(m_props[Direction].get()))
        setOn(m_props[Direction].get(), false);
}

// Ties the track data to the deck and sends the second request to the worker. m_trackLoaded stays
// false until onFinishedLoadTrackToTrackDeck confirms that the track deck took it.
void TrackDeckControl::onTrackDataLoaded(const QString& path, vey::refptr<ITrackData> trackData)
{
    if (!trackData) {
        m_trackData = nullptr;
        m_playedMark = false;
        m_trackLoaded = false;
        qCWarning(lcEngine) << "_pTrackName was cleared before TrackData got received.";
        if (m_autoPlay && m_autoPlay->isDeckActive(m_deckIndex))
            m_autoPlay->clearDeckEntry(m_deckIndex);
        return;
    }
    m_trackData = trackData;
    m_playedMark = false;
    m_trackLoaded = false;
    const QString trackName = text(m_props[TrackName].get());
    // TrackName may already name a newer request than the one this data belongs to. If A's data
    // arrives while the name says B, A goes no further. An empty name does not stop the load.
    if (!trackName.isEmpty() && trackName != path) {
        qCWarning(lcEngine) << "TrackDeckControl::onTrackDataLoaded" << m_deckIndex << "unexpected path"
                            << trackName << path;
        return;
    }
    setToDefault(m_props[Tune].get());
    trackData->setLoadedOnDeck(true);
    connectTrackData(trackData.get());
    onTrackDataChanged();
    // Makes the next updateKeyTexts write all key properties, even if the new track's pitch and
    // mode equal the last ones.
    m_lastPitchRatio = -99.0;

    auto info = vey::makeRefcounted<TrackDeckLoadInfo>();
    info->trackData = trackData;
    info->beatGrid = trackData->beatGrid();
    info->trackDeck = m_trackDeck;
    m_worker.setCancelled(false);
    emit m_worker.notifyLoadTrackToTrackDeck(info);
}

vey::refptr<BeatGrid> TrackDeckControl::gridOfKnownTempo(const vey::refptr<BeatGrid>& grid,
                                                         const ITrackData& trackData) const
{
    // An analysed grid holds the track's tempo. The placeholder of a track not analysed (yet)
    // knows none: with a tagged tempo the deck's beats run at that tempo, so that it shows and
    // syncs with the track's own.
    if (grid->valid && trackData.isAnalyzed())
        return grid;
    const double tagged = trackData.importedBpm();
    // Written as a negated range test so that a NaN falls out as well. The -1 of a track without a
    // tagged tempo does too, and the grid is then returned as it is.
    if (!(tagged >= m_beatGrid->minTempo() && tagged <= m_beatGrid->maxTempo()))
        return grid;
    const double length = grid->length > 1.0 ? grid->length : double(m_trackLength);
    // A new grid is built instead of changing the one passed in, which belongs to the track data
    // and may be shared with other decks. Validity and start offset carry over.
    return BeatGrid::create(grid->sampleRate, length, 0.0, grid->valid, grid->startOffset, tagged);
}

// The same track data can reach a deck more than once. Unique connections keep its signals from
// calling a slot twice.
void TrackDeckControl::connectTrackData(ITrackData* trackData)
{
    connect(trackData, &ITrackData::detectionStopped, this, &TrackDeckControl::onTrackDataDetectionStopped,
            Qt::UniqueConnection);
    connect(trackData, &ITrackData::detectionFinished, this, &TrackDeckControl::onTrackDataDetectionFinished,
            Qt::UniqueConnection);
    connect(trackData, &ITrackData::detectionStarted, this, &TrackDeckControl::onBeatDetectionStarted,
            Qt::UniqueConnection);
    connect(trackData, &ITrackData::detectionError, this, &TrackDeckControl::onTrackDataDetectionError,
            Qt::UniqueConnection);
    connect(trackData, &ITrackData::trackChanged, this, &TrackDeckControl::onTrackDataChanged,
            Qt::UniqueConnection);
}

void TrackDeckControl::disconnectTrackData(ITrackData* trackData)
{
    // The null signal and null slot match every connection from this track data to this control.
    disconnect(trackData, nullptr, this, nullptr);
}

// Last stage of a load. Status 1 publishes the track to the deck's properties and controls, status
// 2 empties the deck and reports the failure, and any other value ends the program.
void TrackDeckControl::onFinishedLoadTrackToTrackDeck(vey::refptr<TrackDeckLoadInfo> info)
{
    if (!info)
        return;
    if (info->status == 1) {
        const vey::refptr<ITrackData> trackData = info->trackData;
        if (!trackData)
            qFatal("No trackdata given from preparation!");
        if (m_trackData) {
            if (vey::refptr<BeatGrid> grid = m_trackData->beatGrid()) {
                grid = gridOfKnownTempo(grid, *m_trackData);
                m_beatGrid->gridUpdate(grid, 4);
                // Set before the key is looked up, because keyInfo is asked for the key at this
                // tempo.
                m_trackBpm = grid->bpm();
                const ITrackData::KeyInfo key = m_trackData->keyInfo(m_trackBpm);
                auto* e = new TimeStretchingEvents::KeyInfoChanged;
                e->key = key.key;
                e->value = key.value;
                m_trackDeck->events().post(e);
            }
        }
        ITrackData::AnalysisRequest request;
        request.minTempo = int(unnormalized(m_outside[AnalysisMinTempo].get()));
        request.maxTempo = int(unnormalized(m_outside[AnalysisMaxTempo].get()));
        request.importKeys = selectedIndex(m_outside[ImportKeys].get()) > 0;
        // The key counts as present only if the track has both a key and an imported one. With key
        // import on, such a track skips detection; otherwise the detection setting decides.
        const bool hasKey = trackData->keyIndex() != -1 && trackData->importedKeyIndex() != -1;
        request.detectKey =
            request.importKeys && hasKey ? false : selectedIndex(m_outside[AnalysisKeyDetection].get()) > 0;
        request.always = true;
        bool started = false;
        // The data may be shared, so an analysis can already be running for another deck. It is
        // not started again, but this deck still shows it as running.
        if (!trackData->isAnalyzed() && !trackData->isAnalyzing())
            started = trackData->startAnalysis(request);
        const bool running = trackData->isAnalyzing();
        m_analysing = started || running;
        if (m_analysing)
            setAnalysisState(AnalysisAnalyzing);
        else
            setAnalysisState(trackData->isAnalyzed() ? analysedState(*trackData) : AnalysisNotDone);
        // Nothing is left to wait for, so the song is marked analysed now. While an analysis runs,
        // the branch below uses the imported tempo, if there is one, as the fader's reference.
        if (!started && !running) {
            setSongAnalyzed(true);
            m_quickCue->refreshCueTriggers(true);
        } else if (int(trackData->importedBpm()) != -1) {
            m_trackBpm = trackData->importedBpm();
            m_speedSlider->setReferenceValue(m_trackBpm);
            setOn(m_props[SongImportedBPM].get(), true);
        }
        if (trackData->importedKeyIndex() != -1)
            setOn(m_props[SongImportedKey].get(), true);

        m_trackLoaded = true;
        m_loadedPath = trackData->path();
        m_loopRoll->setTrackLoaded(true);
        m_slicer->setTrackLoaded(true);
        setOn(m_props[TrackData].get(), true);
        setInteger(m_props[TrackBytes].get(), clampToInt(m_fileBytes));
        setInteger(m_props[TrackLength].get(), clampToInt(m_trackLength));
        // Whole seconds, cut off and not rounded: 10000000 frames at 44100 Hz are 226.8 seconds
        // and show as 226. An unknown sample rate gives 0 instead of a division by zero.
        const int seconds = m_trackSampleRate > 0.0 ? int(double(m_trackLength) / m_trackSampleRate) : 0;
        setText(m_props[TrackLengthFormatted].get(), veyUtils::formatDurationClock(seconds));
        setDouble(m_props[SampleRate].get(), m_trackSampleRate);
        setText(m_props[MetaDataBPM].get(), metadataBpmText(trackData->metadataBpm()));
        applyHideBrowser(trackData.get());

        // Decks that hold the same track data listen to each other. Each side is sent the other's
        // index, and unloadTrack sends the matching stop events.
        for (TrackDeckControl* other : otherDecks()) {
            if (other->m_trackData != trackData)
                continue;
            StackEvents::StartListeningToOtherDeck toOther(m_deckIndex);
            other->m_trackDeck->events().send(toOther);
            StackEvents::StartListeningToOtherDeck toThis(other->m_deckIndex);
            m_trackDeck->events().send(toThis);
        }
        applyKeyLock(m_keyLock);
        // The error of an earlier load is not this track's: the deck shows none once one loads.
        setInteger(m_props[ShowFileLoadError].get(), 0);
        setOn(m_props[SongLoaded].get(), true);
        setOn(m_props[SongLoadingComplete].get(), true);
        setOn(m_props[SongLoadingFailed].get(), false);
        setOn(m_props[SongLoading].get(), false);

        if (m_instantDouble) {
            m_playCue->reconnectTrackData(trackData.get());
            m_playCue->trackLoaded(trackData.get());
            m_quickCue->setTrackData(trackData);
            m_loop->trackLoaded(trackData.get());
            m_timeDisplay->trackLoaded(trackData.get());
            if (m_mixerChannel.isAlive() && m_mixerChannelRef)
                m_mixerChannelRef->applyAutoGain(1.0);
            // Comes last, when the play cue, quick cue, loop and time display already have the new
            // track.
            m_instantDouble->trackLoaded(m_deckIndex, trackData.get());
        }
        return;
    }
    if (info->status != 2)
        qFatal("Unexpected state in onFinishedLoadTrackToTrackDeck");

    const QString path = info->trackData ? info->trackData->path() : QString();
    qCWarning(lcEngine) << "The track deck refused the track" << path;
    // From here on the deck is emptied, and the worker must not report anything more for it. The
    // next request clears the flag again.
    m_worker.setCancelled(true);
    m_readerTimeout.stop();
    m_trackLoaded = false;
    clearSongTexts();
    // The track before went when this one was taken over: the deck is empty, and says so.
    if (m_trackData && m_trackData == info->trackData) {
        // Reached only if the deck still holds the track that was refused. Data from another
        // request keeps its connections.
        m_trackData->setLoadedOnDeck(false);
        disconnectTrackData(m_trackData.get());
        m_trackData = nullptr;
    }
    clearTrackFacts();
    // Cleared only while it still names the refused track, so the name of a newer request
    // survives.
    if (!path.isEmpty() && text(m_props[TrackName].get()) == path) {
        m_trackNameGuard = true;
        setText(m_props[TrackName].get(), QString());
        m_trackNameGuard = false;
    }
    setOn(m_props[SongLoaded].get(), false);
    setOn(m_props[SongLoading].get(), false);
    setOn(m_props[SongLoadingComplete].get(), false);
    setOn(m_props[SongLoadingFailed].get(), true);
    // Read before the play cue is unloaded, so that the auto play advance below gets the choice
    // made for this load.
    const bool playAfterLoad = m_playCue->playAfterLoad();
    m_playCue->unloadTrack();
    if (const vey::refptr<AutoPlayControl>& autoPlay = m_playCue->autoPlay()) {
        // The entry goes only if it is still this track. It is removed before the advance, which
        // then starts from a deck without the failed entry.
        if (autoPlay->currentEntry(m_deckIndex) == path)
            autoPlay->clearDeckEntry(m_deckIndex);
        if (autoPlay->isRunning())
            autoPlay->advance(m_deckIndex, true, playAfterLoad);
    }
    setInteger(m_props[ShowFileLoadError].get(), TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER);
}

void TrackDeckControl::clearSongTexts()
{
    for (Prop p : {Source, ArtistName, SongName, FileName, Genre, AlbumArtPath, LumaCueGuid, CurrentKey})
        setText(m_props[p].get(), QString());
    if (m_outside[AlbumArt])
        m_outside[AlbumArt]->setState(StateValue::makeStringValue(""));
    setGuarded(m_originalKeyGuard, OriginalKey, QString());
    setGuarded(m_setOriginalKeyGuard, SetOriginalKey, QString());
    setText(m_props[NextKey].get(), QString());
    setText(m_props[PrevKey].get(), QString());
    setInteger(m_props[KeyOffset].get(), 0);
    setInteger(m_props[Rating].get(), 0);
    setText(m_props[MetaDataBPM].get(), QString());
}

void TrackDeckControl::clearTrackFacts()
{
    // The members go along with the properties because other methods calculate with them: with a
    // length of 0, onBeatChanged reports position 0 and does not divide.
    m_trackLength = 0;
    m_fileBytes = 0;
    setInteger(m_props[TrackLength].get(), 0);
    setInteger(m_props[TrackBytes].get(), 0);
    setText(m_props[TrackLengthFormatted].get(), QString());
}

// Serves two cases: an unload asked for by itself, and the removal of the old track while a new
// one loads. m_previousTrackData is set only in the second.
void TrackDeckControl::unloadTrack()
{
    if (!onMainThread()) {
        vey::refptr<TrackDeckControl> self(this);
        if (m_timer)
            m_timer->post([self] { self->unloadTrack(); });
        return;
    }
    // An empty name means there is nothing to unload. During a replacement the name is already the
    // new track's, so the old one still gets past this test.
    if (text(m_props[TrackName].get()).isEmpty())
        return;
    // Both directions are ended, for every other deck, whether or not it shares this track.
    for (TrackDeckControl* other : otherDecks()) {
        StackEvents::StopListeningToOtherDeck toOther(m_deckIndex);
        other->m_trackDeck->events().send(toOther);
        StackEvents::StopListeningToOtherDeck toThis(other->m_deckIndex);
        m_trackDeck->events().send(toThis);
    }
    if (m_syncControl) {
        // Remembered before the reset switches sync off. onLoad and onUnLoad then leave the fader
        // alone, and onBeatGridUpdated can ask for sync again.
        m_wasSynced = m_syncControl->isSyncOn();
        if (m_wasSynced)
            m_syncControl->resetSyncState();
    }
    if (Property* slicerActive = m_slicer->propertyByName("Active").get())
        if (isOn(slicerActive))
            setOn(slicerActive, false);
    if (stateMap()) {
        for (const char* side : {"In", "Out"}) {
            // Deck numbers in these paths start at 1: the first deck has
            // "/GUI/TrackDeckEditLoopIn1" and "/GUI/TrackDeckEditLoopOut1".
            const QString path =
                QStringLiteral("/GUI/TrackDeckEditLoop%1%2").arg(QLatin1String(side)).arg(m_deckIndex + 1);
            if (stateMap()->hasProperty(path)) {
                const vey::refptr<Property> edit = stateMap()->findProperty(path);
                if (isOn(edit.get()))
                    setOn(edit.get(), false);
            }
        }
    }
    setOn(m_props[Unload].get(), false);

    const QString oldPath = m_loadedPath;
    m_loadedPath.clear();
    vey::refptr<ITrackData> released;
    if (m_previousTrackData) {
        // The parked track is the one to release. TrackName and SongLoading are left alone, since
        // they already describe the track coming in.
        released = std::move(m_previousTrackData);
        m_previousTrackData = nullptr;
    } else {
        // An unload of its own (a replacing load keeps the load request's count).
        m_speedSettingsAtRequest = m_speedSlider->settings();
        released = m_trackData;
        setOn(m_props[SongLoading].get(), false);
        m_trackNameGuard = true;
        setText(m_props[TrackName].get(), QString());
        m_trackNameGuard = false;
    }
    m_trackLoaded = false;
    clearTrackFacts();
    for (Prop p : {Source, ArtistName, SongName, FileName, Genre, AlbumArtPath, LumaCueGuid})
        setText(m_props[p].get(), QString());
    if (m_outside[AlbumArt])
        m_outside[AlbumArt]->setState(StateValue::makeStringValue(""));
    for (Prop p : {SongLoaded, SongLoadingComplete, SongLoadingFailed})
        setOn(m_props[p].get(), false);
    setSongAnalyzed(false);
    setAnalysisState(AnalysisNoTrack);
    for (Prop p : {SongImportedBPM, SongImportedKey, SlipMode, SlipModeActive, ShowMultiChannelMixer})
        setOn(m_props[p].get(), false);

    setToDefault(m_props[Tune].get());
    setText(m_props[CurrentKey].get(), QString());
    setGuarded(m_originalKeyGuard, OriginalKey, QString());
    setGuarded(m_setOriginalKeyGuard, SetOriginalKey, QString());
    setText(m_props[NextKey].get(), QString());
    setText(m_props[PrevKey].get(), QString());
    setInteger(m_props[KeyOffset].get(), 0);
    if (auto* t = dynamic_cast<ExternalControllerTranslator*>(m_props[CurrentKeyCents]->translator().get()))
        t->setValue(0.5f, 0, 0);
    setInteger(m_props[Rating].get(), 0);
    setText(m_props[MetaDataBPM].get(), QString());
    // The state of a deck without a key: with mode 0 keyIndexForPitch returns -1, and
    // keyTextForPitch then gives no text.
    m_trackKeyIndex = -1;
    m_keyMode = 0;
    m_pitchRatio = 1.0;
    if (m_manualKeyMaster)
        setSelectedIndex(m_outside[ManualKeyMasterDeck].get(), 0);

    // What the deck shows is reset by now in any case. The steps below take the track away from
    // the track deck and the controls, and need one to have been there.
    if (!released)
        return;
    released->setLoadedOnDeck(false);
    // In a replacement this is still the old track, as the new one is assigned after this method
    // returns. Its signals must be cut before the reference is dropped, or it would keep reporting
    // to this deck.
    if (m_trackData) {
        disconnectTrackData(m_trackData.get());
        m_trackData = nullptr;
    }
    m_trackDeck->unloadTrack();
    m_playedMark = false;
    setOn(m_props[TrackData].get(), true);
    qCInfo(lcEngineTrackdeck).noquote() << "[ Deck" << m_deckIndex + 1 << "] Track unloaded: " << oldPath;
    m_beatGrid->resetToDefault();
    m_provisionalGrid = nullptr;
    updateHasAnchors(nullptr);
    m_loop->unloadTrack();
    m_quickCue->unloadTrack();
    m_playCue->unloadTrack();
    m_loopRoll->unloadTrack();
    m_slicer->unloadTrack();
    m_timeDisplay->reset();
    // The key lock is the deck's setting and not the track's, so it is applied again after the
    // unload, as onLoad does after a load.
    applyKeyLock(m_keyLock);
}

void TrackDeckControl::abortLoading()
{
    // The worker may still be busy with the file. While the flag is set, a late result is dropped
    // there and cannot bring the given-up track onto the deck.
    m_worker.setCancelled(true);
    m_readerTimeout.stop();
    setOn(m_outside[RejectedContentFlash].get(), true);
    setOn(m_props[SongLoading].get(), false);
    setOn(m_props[SongLoadingComplete].get(), false);
    setOn(m_props[SongLoadingFailed].get(), true);
    // The failed file never replaced a track still on the deck: that one keeps playing under
    // its own name, so that the name, "SongLoaded" and the length keep agreeing.
    m_trackNameGuard = true;
    // Without the guard this write would reach onTrackNameChanged and start loading the old track
    // again. With no track on the deck the path is empty, and so is the name.
    setText(m_props[TrackName].get(), m_loadedPath);
    m_trackNameGuard = false;
    // Without a slash the index is -1, and mid(0) keeps the whole text. "/a/b.mp3" has its last
    // slash at 2 and gives "b.mp3".
    const int slash = m_loadedPath.lastIndexOf(QLatin1Char('/'));
    setText(m_props[FileName].get(), veyUtils::foldAccents(m_loadedPath.mid(slash + 1)));
    setText(m_props[TrackNetworkPath].get(),
            m_loadedPath.isEmpty() ? QString() : networkPathFor(m_loadedPath));
}

void TrackDeckControl::handleFailedPreparation(int error)
{
    qCWarning(lcEngineTrackdeck)
        << "void TrackDeckControl::handleFailedPreparation(TrackDeckControlLoadWorker::PreparationError)"
        << "preparation failed";
    // While auto play runs on this deck no error is shown on it, just logged. This is worked out
    // before abortLoading changes the deck's state.
    const bool showWarning =
        !(m_autoPlay && m_autoPlay->isRunning() && m_autoPlay->isDeckActive(m_deckIndex));
    qCWarning(lcEngine) << "LOADING FAILED. will show warning:" << showWarning;
    abortLoading();
    if (showWarning) {
        qCWarning(lcEngine).noquote()
            << "Loading error code: " << TrackDeckControlLoadWorker::errorName(error);
        setInteger(m_props[ShowFileLoadError].get(), error);
    }
}

// Covers the reader stage alone, since the timer stops as soon as a reader has been reported. The
// hand-over to the track deck has no time limit here.
void TrackDeckControl::onReaderTimeout()
{
    qCWarning(lcEngine) << "Could not get reader in appropriate time. Aborting loading!";
    handleFailedPreparation(TrackDeckControlLoadWorker::READER_CREATION_TIMEOUT);
}
