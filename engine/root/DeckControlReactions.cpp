// The deck's reactions to its properties and its type switch.
#include "engine/root/DeckControl.h"

#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "engine/mixer/MixerChannelControl.h"
#include "engine/root/DeckSubMixControl.h"
#include "engine/root/TesselTimer.h"
#include "engine/sampler/BPCControl.h"
#include "engine/sampler/DJSamplerControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

using namespace deckprops;

namespace {

bool hasType(const Property* property, int32_t type)
{
    return property && property->type() == type;
}

bool onMainThread()
{
    // Without an application object the caller counts as being on the main thread, so setDeckType
    // then runs at once instead of posting.
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The deck type a file selects: the set names that end with the file's suffix.
int typeForFile(const QString& path)
{
    // Taking the file name first keeps a dot in a folder out of it: for sets.v2/Kit the suffix is
    // empty, for Live.jclipset it is jclipset.
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    // Every string ends with the empty string, so without this check a name without a suffix would
    // select the drum deck.
    if (suffix.isEmpty())
        return DeckControl::TrackDeckType;
    for (const char* drum : {".jdrumset", ".drumset"})
        if (QLatin1String(drum).endsWith(suffix))
            return DeckControl::DrumDeckType;
    for (const char* clip : {".jclipset", ".clipset"})
        if (QLatin1String(clip).endsWith(suffix))
            return DeckControl::ClipDeckType;
    return DeckControl::TrackDeckType;
}

} // namespace

// Runs at the end of the constructor, when the deck's own properties have been created. Without a
// state map it returns early and m_subMix stays null, which is why setDeckType and the destructor
// test it.
void DeckControl::setUpReactions()
{
    StateMap* map = stateMap().get();
    if (!map)
        return;
    // The order must match enum Own, because the same index picks the path here and the slot in
    // m_own; stateChanged tells properties apart by these slots.
    const char* own[OwnCount] = {
        "Type",        "PlayStatePath", "Play",     "PlayState",           "LoadToDeck",     "Unload",
        "RemoteStart", "RemoteStop",    "JogColor", "ExternalMixerVolume", "DeckFaderVolume"};
    for (int i = 0; i < OwnCount; ++i)
        m_own[size_t(i)] = map->findProperty(propertyPath(own[i]));
    const QString channel = QStringLiteral("/Engine/Mixer/Channel%1").arg(m_deckIndex + 1);
    // Same order as enum Outside. Channel numbers in paths count from 1, so deck index 0 listens
    // to Channel1.
    const QString outside[OutsideCount] = {
        QStringLiteral("/Client/Preferences/Profile/Application/RemoteStartStop"),
        QStringLiteral("/Client/Preferences/Profile/Application/OnVuvMode"),
        channel + "/Volume/Level",
        channel + "/Crossfader/PostCrossfadeLevel",
        QStringLiteral("/Client/HalcyonConnect/MixerUuid"),
        QString::fromUtf8(propertyPath("Color"))};
    for (int i = 0; i < OutsideCount; ++i) {
        m_outside[size_t(i)] = map->findProperty(outside[i]);
        m_outside[size_t(i)]->addObserver(this);
    }
    m_subMix = vey::makeRefcounted<DeckSubMixControl>(this, stateMap(), m_deckIndex);
    addChild(m_subMix.get());
    // Comes after m_own is filled, since it reads the path from the PlayStatePath slot.
    observePlayStateSource();
}

Property* DeckControl::deckPath(const char* relative) const
{
    StateMap* map = stateMap().get();
    return map ? map->findProperty(propertyPath(relative)).get() : nullptr;
}

bool DeckControl::hasSourceFor(int deckType) const
{
    return source(deckType) != nullptr;
}

// Null for a clip or drum deck this player was not built with, and for a number outside the three
// types; hasSourceFor turns that into its answer.
Deck* DeckControl::source(int deckType) const
{
    switch (deckType) {
    case TrackDeckType:
        return m_trackDeckControl.get();
    case ClipDeckType:
        return m_sampler.get();
    case DrumDeckType:
        return m_drumDeck.get();
    default:
        return nullptr;
    }
}

void DeckControl::stateChanged(Property* property)
{
    if (!property || isBookkeepingChange(property))
        return;
    auto own = [&](Own which) { return property == m_own[size_t(which)].get(); };
    auto outside = [&](Outside which) { return property == m_outside[size_t(which)].get(); };

    if (own(TypeProp)) {
        setDeckType(selectedIndex(property));
    } else if (own(PlayStatePathProp)) {
        if (hasType(property, StateTag::String))
            observePlayStateSource();
    } else if (m_playStateSource && property == m_playStateSource.get()) {
        mirrorPlayState();
    } else if (own(LoadToDeckProp)) {
        loadToDeck();
    } else if (own(UnloadProp)) {
        // Unload is a trigger: On does the work and Off is ignored, so the reset to Off below
        // starts no second unload.
        if (!isOn(property))
            return;
        // Indexed by deck type: 0 track, 1 clip, 2 drum.
        static const char* const targets[] = {"Track/Unload", "Sampler/ClearDeck", "BPC/ClearDeck"};
        const int type = m_deckType.load();
        if (type >= 0 && type < 3)
            setOn(deckPath(targets[type]), true);
        setOn(property, false);
    } else if (own(PlayProp)) {
        // Set while playChanged writes Play itself; without it that write would toggle
        // PlayAfterDownload again.
        if (!m_ignorePlayChange)
            playChanged();
    } else if (own(RemoteStartProp)) {
        if (!isOn(property))
            return;
        // A start request on a deck that already plays leaves Play alone, but is still reset to
        // Off so that the next request is a change.
        if (!isOn(m_own[PlayStateProp].get()))
            setOn(m_own[PlayProp].get(), true);
        setOn(property, false);
    } else if (own(RemoteStopProp)) {
        if (!isOn(property))
            return;
        // Stopping goes through Play, so it takes the same path as a press of the button; the
        // track deck is then also sent back to its cue. A deck that is not playing is left where
        // it is.
        if (isOn(m_own[PlayStateProp].get())) {
            setOn(m_own[PlayProp].get(), false);
            if (m_deckType == TrackDeckType && m_trackDeckControl)
                m_trackDeckControl->playCueControl().returnToCue();
        }
        setOn(property, false);
    } else if (outside(RemoteStartStopPref)) {
        m_remoteGate->setAccepting(isOn(property));
    } else if (outside(DeckColor) || outside(OnVuvModePref) || own(ExternalMixerVolumeProp)) {
        updateJogColor();
    } else if (outside(ChannelLevel)) {
        if (hasType(property, StateTag::Integer)) {
            const State value = property->currentValue();
            const int minimum = value.readOr<int32_t>(IntegerLayout::Minimum, 0);
            const int maximum = value.readOr<int32_t>(IntegerLayout::Maximum, 0);
            // Maps the channel's integer level onto 0 to 1: 25 in a range of 0 to 100 gives 0.25.
            // An empty range gives 0 rather than a division by zero.
            const double position =
                maximum > minimum ? double(integer(property) - minimum) / double(maximum - minimum) : 0.0;
            setUnnormalized(m_own[DeckFaderVolumeProp].get(), float(position));
        }
    } else if (outside(PostCrossfadeLevel)) {
        if (hasType(property, StateTag::NormalizedFloat))
            setUnnormalized(m_own[ExternalMixerVolumeProp].get(), unnormalized(property));
    } else if (outside(MixerUuid)) {
        if (hasType(property, StateTag::String) && text(property).isEmpty())
            setToDefault(m_own[ExternalMixerVolumeProp].get());
    }
}

void DeckControl::observePlayStateSource()
{
    // The old source is released before the path is checked, so an empty or unknown path leaves
    // the deck following nothing instead of the previous source.
    if (m_playStateSource)
        m_playStateSource->removeObserver(this);
    m_playStateSource = nullptr;
    StateMap* map = stateMap().get();
    const QString path = text(m_own[PlayStatePathProp].get());
    if (!map || path.isEmpty() || !map->hasProperty(path))
        return;
    m_playStateSource = map->findProperty(path);
    m_playStateSource->addObserver(this);
}

void DeckControl::mirrorPlayState()
{
    Property* playState = m_own[PlayStateProp].get();
    Property* play = m_own[PlayProp].get();
    if (!playState)
        return;
    const bool source = isOn(m_playStateSource.get());
    // Writing Play here reports a state the source has already reached. The flag makes applyPlay
    // return at once, so the report is not taken as a command that presses PlayPause again.
    if (play && isOn(play) != source) {
        m_mirroringPlayState = true;
        setOn(play, source);
        m_mirroringPlayState = false;
    }
    setOnIfChanged(playState, source);
}

void DeckControl::loadToDeck()
{
    StateMap* map = stateMap().get();
    if (!map)
        return;
    const QByteArray lockPath("/Client/Preferences/Profile/Application/LockPlayingDeck");
    if (isOn(m_own[PlayStateProp].get()) && map->hasProperty(lockPath) &&
        displayText(map->findProperty(lockPath).get()) == QLatin1String("On")) {
        // Refused: the flash tells the DJ why the deck kept its track, each time anew.
        Property* flash = deckPath("RejectedContentFlash");
        // Going through Off makes On a change even when the flash was still on from an earlier
        // refusal.
        setOn(flash, false);
        setOn(flash, true);
        return;
    }
    const QString path = text(m_own[LoadToDeckProp].get());
    if (path.isEmpty())
        return;
    Property* type = m_own[TypeProp].get();
    // Changing Type leads back through stateChanged into setDeckType, so on the main thread the
    // switch below already sees the new m_deckType.
    if (!configFlag(map, "/Configuration/LockDeckType") && hasType(type, StateTag::StringList)) {
        const int wanted = typeForFile(path);
        // A set for a source this player lacks goes to the track deck, which refuses it.
        if (wanted != selectedIndex(type) && hasSourceFor(wanted))
            setSelectedIndex(type, wanted);
    }
    // Uses the type in effect rather than the one wanted, as the deck type may be locked or the
    // source absent.
    switch (m_deckType) {
    case DrumDeckType:
        setText(deckPath("BPC/LoadAll"), path);
        return;
    case ClipDeckType:
        setText(deckPath("Sampler/LoadAll"), path);
        return;
    case TrackDeckType:
        break;
    default:
        return;
    }
    setInteger(deckPath("Track/TrackLoadSource"), 1);
    setText(deckPath("Track/TrackName"), path);
    const QByteArray autoPfl("/Client/Preferences/EnableAutoPFLSelect");
    if (map->hasProperty(autoPfl) && isOn(map->findProperty(autoPfl).get()))
        setInteger(map->findProperty("/Engine/Mixer/AutoPFLDeckIndex").get(), m_deckIndex);
}

void DeckControl::playChanged()
{
    Property* play = m_own[PlayProp].get();
    Property* downloading = deckPath("Downloading");
    Property* preparing = deckPath("PreparingDownload");
    if (isOn(downloading) || isOn(preparing)) {
        // During a download the button only arms or disarms playing afterwards.
        Property* after = deckPath("PlayAfterDownload");
        // Pressing Play from Off during a download arms PlayAfterDownload and puts Play back to
        // Off; a second press disarms it.
        setOn(after, !isOn(after));
        m_ignorePlayChange = true;
        setOn(play, !isOn(play));
        m_ignorePlayChange = false;
        return;
    }
    const bool wanted = isOn(play);
    applyPlay(m_deckType, wanted);
    StateMap* map = stateMap().get();
    const QString sourcePath = text(m_own[PlayStatePathProp].get());
    if (!map || sourcePath.isEmpty() || !map->hasProperty(sourcePath))
        return;
    Property* source = map->findProperty(sourcePath).get();
    // The source may not have followed the request. applyPlay is then called with the state the
    // source reports, so the transport is driven to that state; Play itself is not written here.
    if (hasType(source, StateTag::TwoState) && isOn(source) != wanted) {
        m_ignorePlayChange = true;
        applyPlay(m_deckType, isOn(source));
        m_ignorePlayChange = false;
    }
}

void DeckControl::applyPlay(int deckType, bool play)
{
    if (m_mirroringPlayState || deckType != TrackDeckType || !m_trackDeckControl)
        return;
    StateMap* map = stateMap().get();
    const QByteArray path = propertyPath("Track/PlayPause");
    if (!map || !map->hasProperty(path))
        return;
    // A track still being analysed plays too: the analysis finishes while it plays, and a deck
    // must never wait on an analyser that may be missing, failing or slow.
    const PlayCueControl& transport = m_trackDeckControl->playCueControl();
    // PlayPause works as a toggle, so pressing it when the transport already has the wanted state
    // would reverse that state.
    if (play == transport.isPlaying())
        return;
    Property* playPause = map->findProperty(path).get();
    setOn(playPause, true);
    setOn(playPause, false);
}

void DeckControl::updateJogColor()
{
    Property* color = m_outside[DeckColor].get();
    Property* jog = m_own[JogColorProp].get();
    if (!jog || !hasType(color, StateTag::Color))
        return;
    // With OnVuvMode on, an external volume of 0.05 gives grey and 0.5 the deck's colour; with it
    // off the volume has no effect.
    Property* external = m_own[ExternalMixerVolumeProp].get();
    // Grey while the external mixer keeps the deck closed.
    const bool dimmed = isOn(m_outside[OnVuvModePref].get()) && external && unnormalized(external) < 0.1f;
    jog->setState(dimmed ? StateValue::makeColor(QColor(215, 215, 215, 255)) : color->currentValue());
}

void DeckControl::setDeckType(int deckType)
{
    if (!onMainThread()) {
        // The reference keeps the deck alive until the posted call has run. Without a timer the
        // request is dropped.
        vey::refptr<DeckControl> self(this);
        if (m_timer)
            m_timer->post([self, deckType] { self->setDeckType(deckType); });
        return;
    }
    // A type whose source this player lacks is ignored.
    if (!hasSourceFor(deckType))
        return;
    // Done before the equality check, so the sub mix is pointed at the type even when it has not
    // changed.
    if (m_subMix)
        m_subMix->pointAt(deckType);
    if (deckType == m_deckType)
        return;
    StateMap* map = stateMap().get();
    if (map)
        setSelectedIndex(
            map->findProperty(QStringLiteral("/Engine/Mixer/Channel%1/DSPType").arg(m_deckIndex + 1)).get(),
            deckType);
    // A channel that does not observe its "DSPType" (the deck type is not locked) would keep
    // the track deck as its input: the deck's new source would play unheard.
    if (m_mixerChannel && m_mixerChannel->dspType() != deckType && m_mixerChannel->hasSource(deckType))
        m_mixerChannel->setDspType(deckType);
    // Both are looked up before m_deckType changes, or previous would be the new source. The next
    // source cannot be null here, because hasSourceFor has accepted the type.
    Deck* previous = source(m_deckType);
    Deck* next = source(deckType);
    m_deckType = deckType;
    // The deck's play switch starts from pause on the new source; "Play" and "PlayState" follow
    // the new source's play state.
    Property* play = m_own[PlayProp].get();
    QByteArray playState;
    if (deckType == ClipDeckType) {
        if (m_sampler->isPlaying())
            setOn(play, false);
        playState = m_sampler->propertyPath("GlobalPlayState");
    } else if (deckType == DrumDeckType) {
        if (m_drumDeck->isPlaying())
            setOn(play, false);
        playState = m_drumDeck->propertyPath("PlayState");
    } else {
        setOn(play, false);
        playState = propertyPath("Track/PlayPauseLEDState");
    }
    // This write moves the observer to the new source through stateChanged, and from then on that
    // source's changes reach Play and PlayState.
    setText(m_own[PlayStatePathProp].get(), QString::fromUtf8(playState));
    if (previous)
        previous->setDeckActive(false);
    // The pitch fader drives whatever the deck plays.
    m_speedSlider->setPlayingSource(next);
    // The new source's clock takes the deck's place in sync before it is activated.
    if (m_syncControl)
        m_syncControl->onMixerChannelSourceChanged(deckType);
    // Comes late in the hand-over: the fader and sync already point at the new source when it
    // becomes active.
    next->setDeckActive(true);
    if (m_syncControl)
        m_syncControl->updateSpeedEditable();
}
