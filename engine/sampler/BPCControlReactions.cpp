// How the drum deck answers its properties: transport, bars, patterns, pad view and modes,
// sets, pattern copies, key and tempo.

#include "engine/sampler/BPCControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/sampler/BPCPadControl.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include "core/util/LoggingCategories.h"

#include <dsp/units/sequencers/BPCSequencer.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <cmath>

using namespace deckprops;

void BPCControl::stateChanged(Property* property)
{
    if (!property || !m_instance)
        return;
    // Bookkeeping from a controller (flashing, editability) is no request.
    if (isBookkeepingChange(property))
        return;
    const int code = changeKind(property);
    if (handleSetProperty(property))
        return;
    // A branch that handles the change returns itself. What no branch claims goes to m_binding,
    // and on to m_renderBinding if m_binding does not take it, so a new branch without a return
    // would also reach the units.
    if (property == m_play.get()) {
        if (isOn(property))
            play();
        return;
    }
    // Stop works as a trigger: it clears sequencer parameter 0, the run switch that play()
    // toggles, then puts itself back to off. The off value fails the isOn test, so the reset stops
    // nothing a second time.
    if (property == m_stop.get()) {
        if (isOn(property) && m_sequencer) {
            m_sequencer->setParameterValue(0, 0.0f);
            setOn(property, false);
        }
        return;
    }
    // Recording needs a running transport, so play is switched on before the record value is
    // handed to the sequencer binding. Switching record off leaves the transport running.
    if (property == m_record.get()) {
        if (isOn(property) && !isPlaying())
            setOn(m_play.get(), true);
        m_binding.parameterChanged(property);
        return;
    }
    if (property == m_baseTempo.get()) {
        const double bpm = unnormalized(property);
        m_instance->setBaseTempo(bpm);
        // The fader is shared by the deck's sources: only the one it drives sets its reference.
        if (const vey::refptr<SpeedSliderControl> slider = m_speedSlider.lock())
            if (slider->playingSource() == this)
                slider->setReferenceValue(bpm);
        return;
    }
    if (property == m_playState.get()) {
        // A started drum deck leads when nothing else does; a stopped one hands its lead on.
        if (const vey::refptr<TrackDeckSyncControl> sync = m_deckSync.lock()) {
            if (!isOn(property))
                sync->onPlaybackStopped();
            else if (sync->isSynced() && sync->canBecomeMaster())
                sync->takeMaster();
            // The lead is settled first, then the instance learns whether the transport stands
            // still. updateSpeedEditable comes last, so it works from the new state.
            if (m_instance)
                m_instance->setTransportStopped(!isOn(property));
            sync->updateSpeedEditable();
        }
        return;
    }
    if (property == m_currentPattern.get()) {
        m_binding.parameterChanged(property);
        // No selection gives a negative index, which counts as the first pattern, so m_selectedPad
        // stays usable as an array index.
        m_selectedPad = std::max(0, selectedIndex(property));
        followPatternLength(m_selectedPad, code);
        const QString pad =
            QStringLiteral("/Engine/Deck%1/BPC/Pad%2/").arg(m_deckIndex + 1).arg(m_selectedPad + 1);
        // The redirects must point at the new pad before updateResolutionRedirect runs, since that
        // method reads the step count through the target of m_currentSteps. For deck index 0 and
        // pattern index 2 the target is /Engine/Deck1/BPC/Pad3/Steps.
        if (m_currentSteps)
            m_currentSteps->setTarget(pad + QStringLiteral("Steps"));
        if (m_clearCurrent)
            m_clearCurrent->setTarget(pad + QStringLiteral("ClearPattern"));
        updateResolutionRedirect();
        return;
    }
    // There is no return here: a new step count may switch between straight and triplet
    // resolution, but the change must still travel on to the bindings below.
    if (m_selectedPad < int(m_padSteps.size()) && property == m_padSteps[size_t(m_selectedPad)].get())
        updateResolutionRedirect();
    if (property == m_clearDeck.get()) {
        if (isOn(property) && contentChangeAllowed())
            clearDeck();
        return;
    }
    if (property == m_quantTolerance.get()) {
        if (m_sequencer)
            m_sequencer->setParameterValue(14, normalized(property));
        return;
    }
    // The guard is up while selectEditBar writes this list itself, which keeps the list and the
    // bar flags from answering each other in a loop.
    if (property == m_editBar.get()) {
        if (m_barListGuard)
            return;
        const int index = selectedIndex(property);
        // An index above 3 means that no bar is being edited, so the first raised flag is taken
        // down. The list already holds the new choice here, so selectEditBar is told not to read
        // it. m_lastEditBar then still names the previous bar when followPatternLength needs it.
        if (index > 3) {
            for (int b = 0; b < 4; ++b)
                if (isOn(barFlag(b))) {
                    setFlag(b, false);
                    selectEditBar(b, false, false);
                    break;
                }
        } else if (index >= 0) {
            setFlag(index, true);
            selectEditBar(index, true, false);
        }
        followPatternLength(std::max(0, selectedIndex(m_currentPattern.get())), code);
        return;
    }
    // A flag changed from outside still finds the old choice in the edit bar list, so
    // selectEditBar reads it as the last bar before overwriting it. Flag writes made by setFlag
    // and selectEditBar stop at the guard.
    for (int b = 0; b < 4; ++b)
        if (property == barFlag(b)) {
            if (m_barGuard)
                return;
            selectEditBar(b, isOn(property), true);
            followPatternLength(std::max(0, selectedIndex(m_currentPattern.get())), code);
            return;
        }
    if (property == m_padsView.get()) {
        // Mode 1 means no sync is running. Value 2 lets the view lead and 3 lets the pad modes
        // lead. While either is set, the writes of syncPadViewAndModes come back here and are
        // ignored.
        if (m_padViewSyncMode == 1) {
            m_padViewSyncMode = 2;
            syncPadViewAndModes();
        }
        return;
    }
    if (property == m_padMode.get() || property == m_padPatternMode.get()) {
        if (m_padViewSyncMode == 1) {
            m_padViewSyncMode = 3;
            syncPadViewAndModes();
        }
        return;
    }
    if (property == m_lockPlayingDeck.get()) {
        m_lockPlaying = displayText(property) == QLatin1String("On") || isOn(property);
        return;
    }
    if (property == m_copyPattern.get()) {
        if (isOn(property)) {
            copyPattern();
            setOn(property, false);
        }
        return;
    }
    if (property == m_keyProperty.get()) {
        const int i = selectedIndex(property);
        // Index 0 is no key. 1 to 12 are the twelve keys in mode 1 and 13 to 24 the same keys in
        // mode 2. Index 14 gives 13 % 12 + 1 = key 2 and 13 / 12 + 1 = mode 2.
        m_key = i > 0 ? (i - 1) % 12 + 1 : 0;
        m_mode = i > 0 ? (i - 1) / 12 + 1 : 0;
        m_instance->setKeyInfo(vey::SyncInfo::KeyInfo(m_key, m_mode, 1.0));
        return;
    }
    if (property == m_keyMasterDeck.get()) {
        // The list counts decks from one, with 0 chosen when the lead is given up, hence the + 1.
        // A drum deck that is not the current source leaves its key lead as it was.
        if (isSource())
            m_keyMaster = selectedIndex(property) == m_deckIndex + 1;
        return;
    }
    if (property == m_renderedPath.get()) {
        if (text(property).isEmpty() || !m_renderSequencer)
            return;
        int size = 0;
        const void* data = m_renderSequencer->getChunk(153, size);
        // The tempo arrives as four raw bytes. If the chunk is absent or has another size, 120
        // stands.
        float tempo = 120.0f;
        if (data && size == 4)
            std::memcpy(&tempo, data, 4);
        setDouble(m_renderTempo.get(), double(tempo));
        return;
    }
    if (m_binding.parameterChanged(property))
        return;
    m_renderBinding.parameterChanged(property);
}

// A callback, when one is set, decides alone. Otherwise a sync reference counts as another deck
// playing, and without a sync control the answer is no.
bool BPCControl::otherDeckPlays() const
{
    if (m_otherDeckPlays)
        return m_otherDeckPlays();
    const vey::refptr<TrackDeckSyncControl> sync = m_deckSync.lock();
    return sync && sync->hasSyncReference();
}

// The result is null once the sync control is gone, because this deck holds only a weak reference
// to it.
vey::refptr<TrackDeckSyncControl> BPCControl::deckSyncControl() const
{
    return m_deckSync.lock();
}

void BPCControl::setDeckSyncControl(const vey::refptr<TrackDeckSyncControl>& control)
{
    m_deckSync = vey::WeakRef<TrackDeckSyncControl>(control);
}

// Toggles the transport. A press that stops a running deck also ends recording, but when parameter
// 6 is above zero record stays on. That value is read before parameter 0 is written, so it
// describes the state at the press.
void BPCControl::play()
{
    if (!m_sequencer)
        return;
    // Alone, the drum deck starts its patterns from the top; beside a playing deck it keeps
    // the phase it follows.
    if (!otherDeckPlays())
        m_instance->resetPhaseTo(0.0);
    // A start waiting for its bar counts as playing: the press cancels it.
    const bool playing = m_sequencer->getParameterValue(0) > 0.5f || startPending();
    const bool pending = m_sequencer->getParameterValue(6) > 0.0f;
    m_sequencer->setParameterValue(0, playing ? 0.0f : 1.0f);
    if (playing && !pending && isOn(m_record.get()))
        setOn(m_record.get(), false);
}

// Changes a flag without the flag branch of stateChanged reacting. It leaves m_barGuard false at
// the end, so it must not be called inside another guarded stretch.
void BPCControl::setFlag(int bar, bool on)
{
    m_barGuard = true;
    setOn(barFlag(bar), on);
    m_barGuard = false;
}

// Keeps the four flags and the edit bar list in step. Raising a bar lowers the other three.
// Lowering one selects the highest other bar still raised, or 4 for none. Pass read as true only
// while the list still holds the old choice, as it then becomes m_lastEditBar.
void BPCControl::selectEditBar(int bar, bool on, bool read)
{
    if (read)
        m_lastEditBar = selectedIndex(m_editBar.get());
    m_barGuard = true;
    int selected = bar;
    if (on) {
        for (int b = 0; b < 4; ++b)
            if (b != bar)
                setOn(barFlag(b), false);
    } else {
        selected = 4;
        for (int b = 3; b >= 0; --b)
            if (b != bar && isOn(barFlag(b))) {
                selected = b;
                break;
            }
    }
    // The list has its own guard, as its branch in stateChanged does not look at m_barGuard.
    m_barListGuard = true;
    setSelectedIndex(m_editBar.get(), selected);
    m_barListGuard = false;
    m_barGuard = false;
}

// Makes sure the bar being edited lies inside the pattern. Pattern and bar changes both end here,
// after the new selection is in place.
void BPCControl::followPatternLength(int pad, int code)
{
    Property* steps = pad >= 0 && pad < int(m_pads.size()) ? m_pads[size_t(pad)]->property("Steps") : nullptr;
    const int s = std::max(0, selectedIndex(steps));
    // Step choices come in threes of 1, 2 and 4 bars, the second three being triplets. Choice 4
    // gives 4 % 3 = 1 and so 2 bars; choice 5 gives 4 bars.
    const int bars = s % 3 == 2 ? 4 : s % 3 + 1;
    const int i = selectedIndex(m_editBar.get());
    const int last = m_lastEditBar;
    // Bars count from zero, so in a pattern of 2 bars the choices 2 and 3 lie past the end. If bar
    // 1 was edited before, it comes back; if the last one was bar 3, bar 0 is taken. When no bar
    // was edited before, none is selected afterwards either.
    if (i >= 0 && i <= 3 && bars <= i) {
        // A controller's change (code 1) leaves the bar; otherwise the last bar edited inside
        // the pattern comes back, else the first.
        if (code == 1 || last == 4) {
            setFlag(i, false);
            selectEditBar(i, false, true);
        } else if (last < bars) {
            setFlag(last, true);
            selectEditBar(last, true, true);
        } else {
            setFlag(0, true);
            selectEditBar(0, true, true);
        }
    }
    m_lastEditBar = selectedIndex(m_editBar.get());
}

void BPCControl::updateResolutionRedirect()
{
    if (!m_currentResolution)
        return;
    const vey::refptr<Property> steps = m_currentSteps ? m_currentSteps->target() : vey::refptr<Property>();
    // Choices 0 to 2 are straight and 3 to 5 are triplets, so the same resolution control shows
    // the list that fits the pattern.
    const bool triplet = selectedIndex(steps.get()) > 2;
    m_currentResolution->setTarget(
        QStringLiteral("/Engine/Deck%1/BPC/%2")
            .arg(m_deckIndex + 1)
            .arg(triplet ? QStringLiteral("TripletResolution") : QStringLiteral("StraightResolution")));
}

// View 0 belongs to pad mode 0, view 1 to pattern mode, and a view from 2 up to the pad mode one
// lower. View 3 thus sets pad mode 2, and pad mode 2 with pattern mode off sets view 3.
void BPCControl::syncPadViewAndModes()
{
    const int m = m_padViewSyncMode;
    if (isSource() && m_padsView) {
        const int view = selectedIndex(m_padsView.get());
        const int t = selectedIndex(m_padPatternMode.get());
        const int mode = selectedIndex(m_padMode.get());
        if (view == 1) {
            // From the pattern view, a leading view turns pattern mode on. If the modes lead and
            // pattern mode has gone off, the view returns to the one of the current pad mode.
            if (m == 2)
                setSelectedIndex(m_padPatternMode.get(), 1);
            else if (m == 3 && t == 0)
                setSelectedIndex(m_padsView.get(), mode > 0 ? mode + 1 : mode);
        } else {
            const int v = view > 1 ? view - 1 : 0;
            if (m == 2) {
                if (mode != v || t != 0) {
                    setSelectedIndex(m_padPatternMode.get(), 0);
                    setSelectedIndex(m_padMode.get(), v);
                }
            } else if (m == 3) {
                if (t == 1)
                    setSelectedIndex(m_padsView.get(), 1);
                else if (t == 0 && mode != v)
                    setSelectedIndex(m_padsView.get(), mode > 0 ? mode + 1 : mode);
            }
        }
    }
    // Reset even when the deck is not the source, or later view and mode changes would be ignored.
    m_padViewSyncMode = 1;
}

void BPCControl::setFilename(const QString& name)
{
    QString file;
    if (!name.isEmpty()) {
        const QFileInfo info(name);
        // An existing set file is kept as named. Any other name is placed in the sets folder,
        // given the extension if it lacks it, and made absolute, so "Kit" becomes a full path
        // inside that folder. An empty name clears the property.
        if (info.exists() && info.isFile() && name.endsWith(jsonExtension())) {
            file = name;
        } else {
            const QString folder = setsFolder();
            // Without a sets folder there is nowhere to save: the name stays unplaced.
            if (folder.isEmpty())
                file = name;
            else {
                QString path = name.startsWith(folder) ? name : folder + QLatin1Char('/') + name;
                if (!path.endsWith(jsonExtension()))
                    path += jsonExtension();
                file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
            }
        }
    }
    // Writing only a different path spares the observers a change that is none.
    if (text(m_filename.get()) != file)
        setText(m_filename.get(), file);
}

// True means the property is dealt with and stateChanged must stop, also when the request was
// refused or empty. Without a state map nothing is claimed.
bool BPCControl::handleSetProperty(Property* property)
{
    StateMap* map = stateMap().get();
    if (!map)
        return false;
    // A set file names values, never file work.
    if (loadingSet() &&
        (property == m_saveAll.get() || property == m_export.get() || property == m_loadAll.get()))
        return true;
    if (property == m_saveAll.get()) {
        const QString name = text(property);
        if (name.isEmpty())
            return true;
        // The file name and a fresh id are set before saveSet runs. The librarian flag goes on
        // only after a successful save and is then put back to off.
        setFilename(name);
        setText(m_uniqueStateId.get(), QUuid::createUuid().toString());
        if (saveSet(name))
            setOn(m_saveToLibrarian.get(), true);
        setOn(m_saveToLibrarian.get(), false);
        return true;
    }
    if (property == m_export.get()) {
        const QString path = text(property);
        if (path.isEmpty())
            return true;
        // The path was copied out first, so the property can be emptied before the work. The empty
        // value ends at the test above.
        setText(property, QString());
        setText(m_uniqueStateId.get(), QUuid::createUuid().toString());
        if (!exportSet(path))
            qCWarning(lcEngine).noquote() << "Unable to export drum set" << path;
        return true;
    }
    if (property == m_loadAll.get()) {
        // The engine's own start-up restore is no request to load a set.
        if (map->deserializer() || !contentChangeAllowed())
            return true;
        // New content cannot keep the key lead of the old, so the deck gives it up before loading.
        if (m_keyMaster && m_keyMasterDeck) {
            m_keyMaster = false;
            setSelectedIndex(m_keyMasterDeck.get(), 0);
        }
        const QString name = text(property);
        if (!name.isEmpty()) {
            setText(property, QString());
            if (!loadSet(name))
                setOn(m_rejectedContentFlash.get(), true);
        }
        // Runs after a failed load too, and with an empty name it clears the file name.
        setFilename(name);
        return true;
    }
    if (property == m_setName.get()) {
        // While a state is being restored the set name must not move the file name. The render
        // sequencer gets the name in either case, with its closing zero byte counted in the size.
        if (!map->deserializer() && restoreCountdown() <= 0)
            setFilename(text(property));
        if (m_renderSequencer) {
            const QByteArray name = text(property).toUtf8();
            m_renderSequencer->setChunk(150, name.constData(), name.size() + 1);
        }
        return true;
    }
    return false;
}

void BPCControl::clearDeck()
{
    if (m_keyMaster && m_keyMasterDeck) {
        m_keyMaster = false;
        setSelectedIndex(m_keyMasterDeck.get(), 0);
    }
    // The reset comes before the set name is written, so the deck ends up with its numbered name.
    // Sound is stopped last, when the content is already gone.
    resetToDefaults(true);
    setText(m_setName.get(), QStringLiteral("Drum Deck Set %1").arg(m_deckIndex + 1));
    setOn(m_record.get(), false);
    stopAllSound();
}

// Copies between two pad paths, property by property. A property missing on either side is skipped
// and the rest still goes over. Equal or empty paths do nothing.
void BPCControl::copyPattern()
{
    StateMap* map = stateMap().get();
    if (!map)
        return;
    const QString from = text(m_copySource.get());
    const QString to = text(m_copyDestination.get());
    if (from.isEmpty() || to.isEmpty() || from == to)
        return;
    // Steps stands at both ends of the list, so the target has its length before the lanes arrive
    // and gets it again after them.
    static const char* const kNames[] = {"Steps", "Lane1", "Lane2", "Lane3",           "Lane4", "Lane5",
                                         "Lane6", "Lane7", "Lane8", "PatternHasSteps", "Steps"};
    for (const char* name : kNames) {
        const vey::refptr<Property> source = map->findProperty(from + QLatin1Char('/') + QLatin1String(name));
        const vey::refptr<Property> destination =
            map->findProperty(to + QLatin1Char('/') + QLatin1String(name));
        if (source && destination)
            destination->setState(State::copy(source->currentValue()));
    }
}
