// The piano roll's phrase editing: notes added, moved and removed with their overlaps
// resolved, and the snapshots that undo and redo them.

#include "dsp/units/sequencers/MonoPianoRoll.h"

#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/HostReport.h"
#include "dsp/units/sequencers/MonoPianoRollDetail.h"

#include <dsp/framework/wzParameterType.h>

#include <cstring>
#include <utility>

// Carries out the numbered edit commands on the edit phrase and keeps its notes sorted by start
// and free of overlaps. A command that moves or adds a note changes the array, runs sortNotes and
// then resolveOverlaps, and follows the note's index through both. Around the change,
// pushSnapshotOnce secures the state before the first edit and pushSnapshot stores the result
// under m_editSerial, which groups the moves of one gesture into one undo step. Gestures rebuild
// from m_editBuffer, and changed() finally tells the playing side when its phrase was touched.
void MonoPianoRoll::removeNote(Phrase& p, int index)
{
    std::memmove(&p.notes[index], &p.notes[index + 1],
                 sizeof(Note) * static_cast<std::size_t>(p.noteCount - index - 1));
    --p.noteCount;
}

// An insertion sort by start, cheap here because the array is usually sorted but for one note.
// Equal starts keep their order. The index in follow is updated with each swap: with starts 0, 1,
// 2, 0.5 and follow at 3, it comes back as 1.
void MonoPianoRoll::sortNotes(Phrase& p, int& follow)
{
    for (int i = 1; i < p.noteCount; ++i) {
        for (int j = i; j > 0 && p.notes[j].start < p.notes[j - 1].start; --j) {
            std::swap(p.notes[j], p.notes[j - 1]);
            if (follow == j)
                follow = j - 1;
            else if (follow == j - 1)
                follow = j;
        }
    }
}

// The changed note wins over the others whatever their pitch, since the phrase holds one note at a
// time. Returns the note's index after removals and also leaves it in m_selected, so callers that
// must not move the selection save and restore it. An index out of range changes nothing.
int MonoPianoRoll::resolveOverlaps(Phrase& p, int changed)
{
    if (changed < 0 || changed >= p.noteCount)
        return changed;
    const float s = p.notes[changed].start;
    const float e = s + p.notes[changed].length;
    // Runs backwards so that removing note i does not shift the notes still to be visited.
    for (int i = p.noteCount - 1; i >= 0; --i) {
        if (i == changed)
            continue;
        Note& n = p.notes[i];
        const float c = n.start, d = c + n.length;
        bool remove = false;
        // The 0.001 tolerance keeps notes that merely touch from counting as overlapping.
        if (s <= c && e > c + 0.001f) // starts inside the note
            remove = true;
        else if ((s + 0.001f <= d && e >= d) || (e > c && s + 0.001f < d)) {
            // Ends inside it, or holds it: cut back to where it starts, unless under a grid unit remains.
            if (s - c < m_grid)
                remove = true;
            else
                n.length = s - c;
        }
        if (remove) {
            removeNote(p, i);
            // A removal below the changed note moves it down one place.
            if (i < changed)
                --changed;
        }
    }
    m_selected = changed;
    return changed;
}

void MonoPianoRoll::pushSnapshotOnce(int phrase)
{
    // The phrase as it was before its first edit, untimed so that the first edit after it is
    // always a step of its own.
    if (m_historyStarted[phrase])
        return;
    m_historyStarted[phrase] = true;
    // The order matters to callers: this has to run before they touch the phrase, or the state to
    // go back to is already lost.
    m_history[phrase]->push(&m_phrases[phrase], SnapshotHistory::FirstStateGroup, 0, true);
}

void MonoPianoRoll::pushSnapshot(int phrase)
{
    // Snapshots pushed under the same m_editSerial belong to one undo step.
    m_history[phrase]->push(&m_phrases[phrase], m_editSerial);
}

void MonoPianoRoll::resetHistory(int phrase)
{
    // The flag goes with the history: left set, the next edit would push its result without the
    // state before it.
    m_history[phrase]->reset();
    m_historyStarted[phrase] = false;
}

// Runs one command on the edit phrase. What index, value and flags mean depends on the command, as
// with MoveNote and AddCopy. Bad arguments return early with the notes left alone; the edit number
// may have advanced by then, which just leaves a number unused.
void MonoPianoRoll::edit(int command, int index, int value, int flags)
{
    Phrase& p = m_phrases[m_editPhrase];
    // Every command is an edit of its own, save the moves of a gesture that is running: those
    // keep its number, so however long the gesture takes it comes back as one undo step.
    const bool continues = m_editRunning && (command == ResizeNote || command == MoveNote ||
                                             command == AddCopy || command == DragPageValues);
    if (!continues)
        ++m_editSerial;
    switch (command) {
    case AddNote: {
        if (p.noteCount >= MaxNotes || index < 0 || value < 0 || value > 127)
            return;
        pushSnapshotOnce(m_editPhrase);
        Note n = kDefaultNote;
        // The index is a grid column: column 6 on a grid of 0.25 starts at beat 1.5.
        n.start = index * m_grid;
        n.pitch = value;
        n.length = m_grid;
        n.velocity = defaultVelocity();
        if (n.start >= 16.0f)
            return;
        // The new note goes in at the end, and sortNotes moves this index to where it lands, so
        // that resolveOverlaps favours the right note.
        int at = p.noteCount;
        p.notes[p.noteCount++] = n;
        sortNotes(p, at);
        resolveOverlaps(p, at);
        pushSnapshot(m_editPhrase);
        break;
    }
    case DeleteNote:
        if (index < 0 || index >= p.noteCount)
            return;
        pushSnapshotOnce(m_editPhrase);
        removeNote(p, index);
        m_selected = -1;
        pushSnapshot(m_editPhrase);
        break;
    case ResizeNote: {
        // Each move of a gesture starts again from the phrase as it was at the beginning, so notes
        // cut or removed on the way come back when the drag retreats. It comes before the index
        // check because the index refers to that phrase.
        if (m_editRunning && !m_hold)
            p = m_editBuffer;
        if (index < 0 || index >= p.noteCount)
            return;
        pushSnapshotOnce(m_editPhrase);
        Note& n = p.notes[index];
        // The value is the note's end in grid units, capped at beat 16: 6 on a grid of 0.25 ends
        // at 1.5, giving a note at beat 1 a length of 0.5. An end less than one unit after the
        // start leaves the length as it is.
        const float end = value * m_grid < 16.0f ? value * m_grid : 16.0f;
        if (end - n.start >= m_grid) {
            n.length = end - n.start;
            resolveOverlaps(p, index);
        }
        pushSnapshot(m_editPhrase);
        break;
    }
    case ToggleMute:
        if (index < 0 || index >= p.noteCount)
            return;
        pushSnapshotOnce(m_editPhrase);
        p.notes[index].flags ^= 1;
        m_selected = index;
        pushSnapshot(m_editPhrase);
        break;
    case AddCopy:
    case MoveNote: {
        // The arguments differ: MoveNote takes note, column, pitch, and AddCopy takes column,
        // pitch, source note. Restoring the buffer first also means that a running copy gesture
        // leaves one copy behind, not one per move.
        const int source = command == AddCopy ? flags : index;
        if (m_editRunning && !m_hold)
            p = m_editBuffer;
        if (source < 0 || source >= p.noteCount || index < 0 ||
            (command == AddCopy && p.noteCount >= MaxNotes))
            return;
        const int pitch = command == AddCopy ? value : flags;
        const float start = (command == AddCopy ? index : value) * m_grid;
        if (pitch < 0 || pitch > 127 || !(start >= 0.0f && start < 16.0f))
            return;
        pushSnapshotOnce(m_editPhrase);
        int at = source;
        if (command == AddCopy) {
            p.notes[p.noteCount] = p.notes[source];
            at = p.noteCount++;
        }
        p.notes[at].start = start;
        p.notes[at].pitch = pitch;
        sortNotes(p, at);
        resolveOverlaps(p, at);
        pushSnapshot(m_editPhrase);
        break;
    }
    case SetPageValue: {
        if (index < 0 || index >= p.noteCount)
            return;
        m_selected = index;
        pushSnapshotOnce(m_editPhrase);
        Note& n = p.notes[index];
        // The value is a percentage held from 8 to 100, so pan, mapped by v * 0.02 - 1, runs from
        // -0.84 to 1 with 50 in the centre. Glide tests the raw value instead and turns on from
        // 51.
        const int v = value < 8 ? 8 : value > 100 ? 100 : value;
        switch (m_page) {
        case VelocityPage:
            n.velocity = v * 0.01f;
            break;
        case FilterPage:
            n.filter = v * 0.01f;
            break;
        case DecayPage:
            n.decay = v * 0.01f;
            break;
        case PanPage:
            n.pan = v * 0.02f - 1.0f;
            break;
        default:
            n.flags = value >= 51 ? (n.flags | 2) : (n.flags & ~2);
            break;
        }
        pushSnapshot(m_editPhrase);
        break;
    }
    case DragPageValues: {
        if (index < 0 || index >= p.noteCount)
            return;
        // Set after the edit number was chosen above, so the first drag takes a new number and
        // later ones share it until EndMultiStep.
        m_editRunning = true;
        pushSnapshotOnce(m_editPhrase);
        auto valueOf = [&](const Note& n) {
            switch (m_page) {
            case FilterPage:
                return n.filter;
            case DecayPage:
                return n.decay;
            case PanPage:
                return (n.pan + 1.0f) * 0.5f;
            default:
                return n.velocity;
            }
        };
        // The distance from the addressed note to the target is added to the others too when flag
        // 1 is set, which keeps their differences: dragging a note from 0.5 to 70 adds 0.2. Flag 2
        // steps by 0.01 in the direction of the drag, and flag 4 resets the notes to defaults.
        float d = value * 0.01f - valueOf(p.notes[index]);
        if (flags & 2)
            d = value > m_previousDrag ? 0.01f : -0.01f;
        const float defaultVelocityValue = (flags & 4) ? defaultVelocity() : 1.0f;
        const bool all = flags & 1;
        if (!all)
            m_selected = index;
        for (int k = 0; k < p.noteCount; ++k) {
            if (!all && k != index)
                continue;
            Note& n = p.notes[k];
            if (flags & 4) {
                n.velocity = defaultVelocityValue;
                n.filter = 1.0f;
                n.decay = 1.0f;
                n.pan = 0.0f;
                n.flags &= ~2;
                continue;
            }
            // A result below 0 keeps the old value, while one above 1 stops at 1. From 0.05, a
            // change of -0.2 therefore does nothing.
            auto limited = [](float old, float x) { return x < 0.0f ? old : x > 1.0f ? 1.0f : x; };
            switch (m_page) {
            case FilterPage:
                n.filter = limited(n.filter, n.filter + d);
                break;
            case DecayPage:
                n.decay = limited(n.decay, n.decay + d);
                break;
            case PanPage: {
                const float old = (n.pan + 1.0f) * 0.5f;
                n.pan = limited(old, old + d) * 2.0f - 1.0f;
                break;
            }
            case GlidePage:
                break;
            default: {
                const float x = n.velocity + d;
                n.velocity = x < 0.008f ? 0.008f : x > 1.0f ? 1.0f : x;
                break;
            }
            }
        }
        m_previousDrag = value;
        pushSnapshot(m_editPhrase);
        break;
    }
    case EndMultiStep:
        m_editRunning = false;
        m_hold = false;
        return;
    case BeginMultiStep:
    case BeginEdit:
        // The buffer is the phrase that later moves rebuild from, so this must come before the
        // first of them.
        m_editRunning = true;
        m_editBuffer = p;
        if (command == BeginMultiStep)
            m_selected = index;
        return;
    case ToggleGlide:
        if (m_selected < 0 || m_selected >= p.noteCount)
            return;
        pushSnapshotOnce(m_editPhrase);
        p.notes[m_selected].flags ^= 2;
        pushSnapshot(m_editPhrase);
        break;
    case Transform:
        pushSnapshotOnce(m_editPhrase);
        transform(index);
        pushSnapshot(m_editPhrase);
        break;
    case CopyPhrase:
        m_copyBuffer = p;
        return;
    case ClearPhrase:
        pushSnapshotOnce(m_editPhrase);
        emptyPhrase(p, 4.0f);
        pushSnapshot(m_editPhrase);
        if (m_editPhrase == m_playPhrase)
            m_pendingStop.store(true);
        break;
    case PastePhrase:
        // An empty copy buffer cannot wipe the phrase. A paste replaces the loop along with the
        // notes.
        if (m_copyBuffer.noteCount < 1)
            return;
        pushSnapshotOnce(m_editPhrase);
        p = m_copyBuffer;
        pushSnapshot(m_editPhrase);
        break;
    case Randomise:
        randomise();
        changed(m_editPhrase);
        return; // the run stays open
    case RandomBack:
    case RandomForward:
        if (command == RandomBack ? m_randomHistory->undo(&p) : m_randomHistory->redo(&p)) {
            // The take stepped to is an edit of the phrase: its undo comes back to it.
            pushSnapshot(m_editPhrase);
            changed(m_editPhrase);
        }
        return;
    case Audition:
        // Keys are counted from note 48, so 79 is the highest index that stays in the MIDI range.
        if (index >= 0 && index + 48 <= 127)
            m_pendingAudition.store(index);
        return;
    case AuditionRelease:
        m_pendingAuditionRelease.store(true);
        return;
    case ReleaseHold:
        m_hold = false;
        return;
    // Puts the phrase back to the start of the gesture and makes later moves build on it as it
    // stands, until the hold is released.
    case HoldAndRestore:
        m_hold = true;
        if (m_editRunning)
            p = m_editBuffer;
        break;
    default:
        return;
    }
    // Commands that reach this point end the randomiser's run, so its next press starts from the
    // phrase as it now is. Those that returned above leave the run open.
    m_randomRunOpen = false;
    changed(m_editPhrase);
}

void MonoPianoRoll::changed(int phrase)
{
    updateFirstNote(phrase);
    if (phrase == m_playPhrase)
        m_pendingRelocate.store(true);
}

float MonoPianoRoll::defaultVelocity()
{
    // The host's default velocity, asked of the instance above the patch.
    auto* parent = dynamic_cast<wzDSP*>(parentDsp());
    vey::INode* above = parent ? parent->parentDsp() : nullptr;
    auto* unit = dynamic_cast<wzDSP*>(above);
    veyPlugin::IDSPParentInterface* host =
        unit ? static_cast<veyPlugin::IDSPParentInterface*>(static_cast<wzDSP_Parent*>(unit))
             : dynamic_cast<veyPlugin::IDSPParentInterface*>(above);
    if (host) {
        int size = 0;
        const void* data = host->getChunk(x7Tag("dfvl"), size);
        if (data && size == 4) {
            int32_t v;
            std::memcpy(&v, data, 4);
            // A host value of 100 gives 0.787; a missing answer, or one outside 1 to 127, gives
            // full velocity.
            if (v >= 1 && v <= 127)
                return v / 127.0f;
        }
    }
    return 1.0f;
}

bool MonoPianoRoll::undoEditPhrase()
{
    // A gesture running across the undo must not rebuild on the phrase from before it.
    m_editRunning = false;
    return m_history[m_editPhrase]->undo(&m_phrases[m_editPhrase]);
}

bool MonoPianoRoll::redoEditPhrase()
{
    m_editRunning = false;
    return m_history[m_editPhrase]->redo(&m_phrases[m_editPhrase]);
}
