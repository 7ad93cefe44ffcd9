// The loaded track's data: changes, the analysis and its state, and what follows from
// having a beat grid or none.

#include "engine/deck/track/TrackDeckControl.h"
#include "engine/deck/track/TrackDeckControlSupport.h"

#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/track/AutoLoopControl.h"
#include "engine/sync/BeatGridControl.h"

#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"

using namespace deckprops;
using namespace trackDeckControlSupport;

// Copies the tags, art, key and file figures of the loaded track into the deck's properties and
// cached members. Without track data it returns at once, so the properties keep what they showed
// before.
void TrackDeckControl::onTrackDataChanged()
{
    if (!m_trackData)
        return;
    ITrackData& track = *m_trackData;
    const QString path = track.path();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // With no slash the whole path is the name; otherwise the text after the last one is, so
    // "/music/a.wav" (slash at 6) gives "a.wav".
    setText(m_props[FileName].get(), veyUtils::foldAccents(slash < 0 ? path : path.mid(slash + 1)));
    setText(m_props[ArtistName].get(), track.artist());
    setText(m_props[SongName].get(), veyUtils::foldAccents(track.title()));
    setText(m_props[Genre].get(), track.genre());
    setText(m_props[LumaCueGuid].get(), track.lightingShowId());
    // A negative tempo becomes an empty text, while 128 becomes "128.0".
    setText(m_props[MetaDataBPM].get(), metadataBpmText(track.metadataBpm()));
    if (track.hasAlbumArt()) {
        if (m_outside[AlbumArt] && m_outside[AlbumArt]->currentValue().size <= 1) {
            setText(m_props[AlbumArtPath].get(), QStringLiteral("image://tessel/%1").arg(track.albumArtId()));
            const QByteArray art = track.albumArt();
            m_outside[AlbumArt]->setState(StateValue::makeString(art));
        }
    } else {
        if (m_outside[AlbumArt])
            m_outside[AlbumArt]->setState(StateValue::makeStringValue(""));
        setText(m_props[AlbumArtPath].get(), QStringLiteral("qrc:/AlbumArtPlaceholder.png"));
    }
    setGuarded(m_originalKeyGuard, OriginalKey, track.keyText());
    setGuarded(m_setOriginalKeyGuard, SetOriginalKey, track.keyText());
    setInteger(m_props[Rating].get(), track.rating());
    m_keyInfoDirty = true;
    m_trackLength = track.lengthInSamples();
    m_fileBytes = track.fileSize();
    m_trackSampleRate = track.sampleRate();
}

void TrackDeckControl::onBeatDetectionStarted()
{
    // The flag changes before the property, so whatever reacts to the new state already finds it
    // set.
    m_analysing = true;
    setAnalysisState(AnalysisAnalyzing);
}

void TrackDeckControl::onTrackDataDetectionStopped()
{
    m_analysing = false;
    setAnalysisState(AnalysisNotDone);
    qCDebug(lcEngine) << "[TrackDeckControl]: detection stopped";
}

void TrackDeckControl::onTrackDataDetectionError()
{
    m_analysing = false;
    // Without track data there is no failure reason to ask for, so the state falls back to
    // AnalysisFailed.
    const bool missing = m_trackData && m_trackData->analysisFailure() == ITrackData::AnalyzerMissing;
    setAnalysisState(missing ? AnalysisNoAnalyzer : AnalysisFailed);
    qCWarning(lcEngine) << "Analysis failed!";
    // The track stays without an analysis; its loops work on the grid it has (the provisional
    // one of a track without a grid), halved and doubled by exact factors of two.
    if (m_trackData)
        enableLoopsWithoutAnalysis();
}

// Does the loop half of setSongAnalyzed(true) but leaves the SongAnalyzed property alone, so the
// loops become usable while the track still shows as not analysed. The length is applied last,
// after both loop objects have been told.
void TrackDeckControl::enableLoopsWithoutAnalysis()
{
    m_loop->setAnalysed(true);
    m_loop->autoLoop().setSongAnalyzed(true);
    m_loop->updateLoopActive();
    m_loop->autoLoop().applyLoopLength(true);
}

// True needs a valid grid with two or more anchors; a null grid or a single anchor gives false.
// The provisional grid is recognised by pointer identity, so a copy of it would count as the
// track's own.
void TrackDeckControl::updateHasAnchors(const vey::refptr<BeatGrid>& grid)
{
    // The provisional grid of a track without one has no anchors of the track's own.
    const bool anchors =
        grid && grid->valid && grid->anchors.anchors.size() >= 2 && grid != m_provisionalGrid;
    if (isOn(m_props[TrackHasAnchors].get()) != anchors)
        setOn(m_props[TrackHasAnchors].get(), anchors);
}

void TrackDeckControl::setAnalysisState(int state)
{
    // A missing property is skipped, and an unchanged state is not written again.
    Property* property = m_props[AnalysisState].get();
    if (property && selectedIndex(property) != state)
        setSelectedIndex(property, state);
}

int TrackDeckControl::analysedState(const ITrackData& trackData) const
{
    // Neither the analyser's grid of a beatless track nor the provisional one the deck lays
    // over it at the load is a found one.
    const vey::refptr<BeatGrid> grid = trackData.beatGrid();
    return grid && grid->valid && grid != m_provisionalGrid ? AnalysisDone : AnalysisNoBeat;
}

// Takes over the finished analysis: first the grid and its tempo, then the key, then the states,
// and last the event to the time stretching. The integer argument is not used.
void TrackDeckControl::onTrackDataDetectionFinished(int)
{
    ITrackData::KeyInfo key;
    if (m_trackData) {
        if (vey::refptr<BeatGrid> grid = m_trackData->beatGrid()) {
            m_beatGrid->gridUpdate(grid, 2);
            // Must come before keyInfo() below, which is given this tempo. Without a grid the
            // earlier m_trackBpm stays and is used instead.
            m_trackBpm = grid->bpm();
        }
        key = m_trackData->keyInfo(m_trackBpm);
    } else {
        m_trackBpm = 120.0;
    }
    m_analysing = false;
    // Chosen after gridUpdate(), from the grid the track holds by then.
    setAnalysisState(m_trackData ? analysedState(*m_trackData) : AnalysisDone);
    setSongAnalyzed(true);
    auto* e = new TimeStretchingEvents::KeyInfoChanged;
    e->key = key.key;
    e->value = key.value;
    m_trackDeck->events().post(e);
}

// Keeps the property, the loop and the auto loop on the same answer. Only a change to analysed
// applies the loop length; clearing the flag leaves the length alone.
void TrackDeckControl::setSongAnalyzed(bool analysed)
{
    setOn(m_props[SongAnalyzed].get(), analysed);
    m_loop->setAnalysed(analysed);
    m_loop->autoLoop().setSongAnalyzed(analysed);
    m_loop->updateLoopActive();
    if (analysed)
        m_loop->autoLoop().applyLoopLength(true);
}

// Sets the key offset back to 0 whether the lock goes on or off, then posts the request.
void TrackDeckControl::applyKeyLock(bool on)
{
    setInteger(m_props[KeyOffset].get(), 0);
    m_keyLock = on;
    // Raised before the post, so the count already includes this request when its event is
    // handled.
    ++m_keyLockRequests;
    auto* e = new TimeStretchingEvents::KeyLockActive;
    e->keyLockActive = on;
    // Lets a receiver tell which control asked for the change.
    e->origin = this;
    m_trackDeck->events().post(e);
}
