/*
 * Loops one of a set of note phrases, transposed and fitted to a key, and can record played keys
 * into the running phrase. Trigger keys reach midiEvent, which starts or switches a phrase;
 * relocate then finds the next note and scheduleNote queues it. dispatchDueEvent sounds that note
 * and queues the one after it, so playback is a chain with one trigger waiting at a time. process
 * moves m_playhead on, in beats, and first takes the requests left in atomic members. Stored
 * pitches are 48 below MIDI notes, and a negative playhead means the loop has already been wrapped
 * while its tail still runs.
 */
#include "dsp/units/sequencers/MonoPianoRoll.h"

#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/HostReport.h"
#include "dsp/units/sequencers/MonoPianoRollDetail.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

MonoPianoRoll::MonoPianoRoll(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MonoPianoRoll);
    for (int i = 0; i < NumPhrases; ++i) {
        emptyPhrase(m_phrases[i], 8.0f);
        m_saved[i] = m_phrases[i];
        m_history[i] = std::make_unique<SnapshotHistory>(30, static_cast<int>(sizeof(Phrase)));
        // -1 stands for a phrase with no note to start from; updateFirstNote replaces it.
        m_firstNote[i] = -1;
    }
    m_editBuffer = m_phrases[0];
    m_copyBuffer = m_phrases[0];
    m_copyBuffer.noteCount = 0;
    m_randomBase = m_phrases[0];
    m_randomHistory = std::make_unique<SnapshotHistory>(10, static_cast<int>(sizeof(Phrase)));
}

void MonoPianoRoll::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    // Reads the value back so that the switch works on what the base class stored, not on the raw
    // argument.
    v = getParameterValue(index);
    const bool on = v > 0.5f;
    // Turns the normalised value into a list index and clamps it, so the tables below cannot be
    // overrun. A row without a type gives the lowest index.
    auto listOf = [&](int lo, int hi) {
        const wzParameterType* type = UnitTables::MonoPianoRoll.rows[index].type;
        const int i = type ? type->toIndex(v) : lo;
        return i < lo ? lo : i > hi ? hi : i;
    };
    switch (index) {
    case 0:
        m_active = on;
        break;
    case 1:
        m_latch = on;
        // With latch off, nothing holds the phrase any more if no trigger key is down and the host
        // is not playing it. The stop is left for the next block.
        if (!on && m_playing && m_triggerKeys.count == 0 && !m_hostPlay)
            m_pendingStop.store(true);
        break;
    case 2: {
        static const double speeds[5] = {4.0, 2.0, 1.0, 0.5, 0.25};
        m_speed = speeds[listOf(0, 4)];
        // The speed is folded into the beat lengths, which therefore have to be worked out again.
        readStream();
        break;
    }
    case 3:
        m_syncMode = listOf(0, 3);
        break;
    case 4:
        m_grooveDepth = v;
        m_grooveDirty.store(true);
        break;
    case 5:
        m_grooveMode = listOf(0, 7);
        m_grooveDirty.store(true);
        break;
    case 6:
        m_humanizeVelocity = v;
        break;
    case 8:
        // While m_fromScal is set the scale is applied here without being sent to the parent.
        applyScale(listOf(0, 24), !m_fromScal);
        break;
    case 11: {
        static const float grids[4] = {0.125f, 1.0f / 6.0f, 0.25f, 1.0f / 3.0f};
        m_grid = grids[listOf(0, 3)];
        break;
    }
    case 12:
        m_keyFollow = on;
        break;
    case 13:
        m_posFollow = on;
        break;
    case 14: {
        // Spreads 0..1 over phrases 0 to 11: 0.5 gives 5.5, which rounds to 6. The playing phrase
        // follows only while stopped, so choosing a phrase to edit does not switch what is heard.
        const int p = static_cast<int>(std::lround(v * 11.0f));
        m_editPhrase = p < 0 ? 0 : p > 11 ? 11 : p;
        if (!m_playing)
            m_playPhrase = m_editPhrase;
        markView();
        break;
    }
    case 16:
        m_viewBar = on ? 1 : 0;
        markView();
        break;
    case 17:
        m_page = listOf(0, 4);
        markView();
        break;
    case 20:
        m_randomDepth = v < 0.33f ? 0.1f : v < 0.66f ? 0.5f : 1.0f;
        break;
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
        m_randomAspect[index - 21] = on;
        break;
    case 18:
        m_noteRange = listOf(0, 2);
        // Only range mode 1 sets the transposition. fitPitch adds it in each mode, so the last
        // key's shift would stick if it were not cleared here.
        if (m_noteRange != 1)
            m_transposition = 0;
        break;
    default:
        // Parameters 51 to 62 hold one fill mode for each of the twelve phrases.
        if (index >= 51 && index <= 62)
            m_fillMode[index - 51] = listOf(0, 2);
        break;
    }
}

// ---- playback ----

namespace {

// One key for each phrase, counted up from m_baseNote.
constexpr int kTriggerRange = 12;
// Letters of the pitch classes, for fitting a note into a key.
constexpr int kLetters[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
// Offsets per sixteenth, scaled by 0.2 in grooveOffset: 0.4 becomes 0.08 beat. Groove mode 5 reads
// the second row and mode 6 the first.
constexpr float kSwing[2][32] = {
    {0.4f, 0.35f, 0.1f, 0.3f, 0.3f, 0.3f, 0.2f, 0.3f, 0.2f, 0.3f, 0.1f, 0.3f, 0.3f, 0.35f, 0.2f, 0.3f,
     0.4f, 0.35f, 0.1f, 0.3f, 0.3f, 0.3f, 0.2f, 0.3f, 0.2f, 0.3f, 0.1f, 0.3f, 0.3f, 0.35f, 0.2f, 0.3f},
    {0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f, 0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f,
     0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.1f, 0.0f, 0.2f, 0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.1f, 0.0f, 0.2f},
};

} // namespace

void MonoPianoRoll::readStream()
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    // Zero or negative values leave the previous timing in place, so later divisions and due times
    // stay usable. Beats here are phrase beats: at speed 2, 22050 samples per beat become 11025,
    // and beats per sample double to match.
    if (info->tempo() > 0.0 && info->beatsPerSample() > 0.0 && info->samplesPerBeat() > 0.0) {
        m_barBeats = x7FoldBar(info->barLength(), 4.0);
        m_samplesPerBeat = info->samplesPerBeat() / m_speed;
        m_beatsPerSample = info->beatsPerSample() * m_speed;
    }
}

bool MonoPianoRoll::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPartArp::setStreamInfo(info);
    // Runs the stored parameters through the switch again, so the members derived from them are
    // rebuilt. This also sends the scale to the parent unless m_fromScal is set.
    for (int i = 0; i < 64; ++i)
        if (i != 9 && i != 10)
            setParameterValue(i, getParameterValue(i));
    readStream();
    stop();
    return true;
}

void MonoPianoRoll::tempoChanged(unsigned flags)
{
    readStream();
    // Bit 2 wins over bit 4: playback ends, rather than being moved to the new position.
    if (flags & 2u) {
        stop();
    } else if ((flags & 4u) && m_playing) {
        m_playhead = syncPosition(false);
        relocate();
    }
}

int MonoPianoRoll::fitPitch(int pitch) const
{
    int r = pitch + m_transposition;
    if (m_keyMode == 0)
        return r;
    // Distance above the key's root, in semitones. Mode 1 treats 1, 3, 6, 8 and 10 as outside the
    // key, mode 2 treats 1, 4, 6, 9 and 11 so.
    const int c = (r - m_keyRoot) % 12;
    if (c <= 0)
        return r;
    // An outside note moves one semitone, preferring the neighbour with the same letter. With root
    // 0 and no transposition, pitch 1 shares its letter with 2 and becomes 2 in mode 1; pitch 4
    // shares with 3 and becomes 3 in mode 2. The letters come from the pitch before transposition.
    const int here = kLetters[pitchClass(pitch)];
    const bool up = kLetters[pitchClass(pitch + 1)] == here;
    const bool down = kLetters[pitchClass(pitch - 1)] == here;
    if (m_keyMode == 1) {
        if (c == 1 || c == 3 || c == 6 || c == 8 || c == 10)
            r += up ? 1 : -1;
    } else {
        if (c == 1 || c == 6)
            r += up ? 1 : -1;
        else if (c == 4 || c == 9 || c == 11)
            r += down ? -1 : 1;
    }
    return r;
}

double MonoPianoRoll::syncPosition(bool atStart) const
{
    const Phrase& p = m_phrases[m_playPhrase];
    const double L = p.loopEnd - p.loopStart;
    wzStreamInfo* info = streamInfo();
    // Beats since the host's start beat, in phrase beats. Without stream info the position counts
    // as 0.
    const double D = info ? (info->beatPosition() - info->startBeat()) * m_speed : 0.0;
    switch (m_syncMode) {
    case 0: { // bar
        // The period is the loop length if that lies between one bar and 16 beats, otherwise one
        // bar.
        const double a = (L >= m_barBeats && L <= 16.0) ? L : m_barBeats;
        double x = p.loopStart + std::fmod(D, a);
        // Arriving just before the period ends counts as slightly early for the next one. With a
        // loop from 0 and a period of 4, beat 7.99 gives 3.99 and then -0.01, so the note at 0
        // still plays instead of being missed.
        if (x > a - 0.02)
            x -= a;
        return x;
    }
    case 1: { // beat
        if (atStart) {
            double x = p.loopStart + std::fmod(D, m_barBeats);
            if (x > m_barBeats - 0.02)
                x -= m_barBeats;
            return x;
        }
        // Keeps the bar the playhead is in and takes the place within it from the host. With
        // 4-beat bars, playhead 5.3 and host beat 10.5 give 4 + 2.5 = 6.5.
        return std::trunc(m_playhead / m_barBeats) * m_barBeats + std::fmod(D, m_barBeats);
    }
    case 2: { // sixteenths of the grid: whole beats
        if (atStart) {
            double x = p.loopStart + std::fmod(D, 1.0);
            if (x > 0.98)
                x -= 1.0;
            return x;
        }
        // The same within a single beat: playhead 5.3 and host beat 10.5 give 5.5.
        return std::trunc(m_playhead) + std::fmod(D, 1.0);
    }
    default:
        // Without sync a phrase begins at its loop start and keeps its own position afterwards.
        return atStart ? p.loopStart : m_playhead;
    }
}

double MonoPianoRoll::grooveOffset(double t) const
{
    // Position within the bar in sixteenths, at most 16 of them; a negative position counts as 0.
    // The result of the method is an offset in beats.
    double x = std::fmod(std::fmod(t, m_barBeats) * 4.0, 16.0);
    if (!(x >= 0.0))
        x = 0.0;
    const int i = clampIndex(static_cast<int>(x), 0, 15);
    const double f = x - i;
    switch (m_grooveMode) {
    case 0: {
        int size = 0;
        const void* data = m_patch ? m_patch->getChunk(x7Tag("mgrv"), size) : nullptr;
        // The patch's groove must be exactly 16 floats; anything else means no offset. Values
        // between two sixteenths are interpolated, and the last one leads back to the first.
        if (!data || size != 64)
            return 0.0;
        float g[16];
        std::memcpy(g, data, sizeof g);
        return (1.0 - f) * g[i] + f * g[(i + 1) % 16];
    }
    case 1:
    case 2:
    case 3:
    case 4: {
        static const double grids[5] = {0.0, 0.125, 0.25, 0.5, 1.0};
        // Swing over pairs of grid cells: the delay grows from 0 to a third of a cell at the
        // middle of the pair, then falls back to 0. In mode 2 the cell is 0.25 beat, so a note at
        // 0.25 is delayed by about 0.083 and one at 0.125 by about 0.042.
        const double G = grids[m_grooveMode];
        const double m = std::fmod(t, 2.0 * G);
        const int j = static_cast<int>(m / G);
        if (j == 0)
            return 0.333333 * G * m / G;
        if (j == 1)
            return (1.0 - (m - G) / G) * 0.333333 * G;
        return 0.0;
    }
    case 5:
    case 6: {
        const float* c = kSwing[m_grooveMode == 5 ? 1 : 0];
        return 0.2 * ((1.0 - f) * c[i] + f * c[(i + 1) % 32]);
    }
    default:
        // Drawn anew at each call, so asking twice for the same position can give two different
        // offsets.
        return 0.05 * x7RandomUnit();
    }
}

void MonoPianoRoll::updateFirstNote(int i)
{
    // Relies on the notes being sorted by start, so the first match is the earliest. Notes in the
    // last 0.05 beat of the loop do not qualify. Call this after changing a phrase's notes; the
    // recording code does so before it relocates.
    const Phrase& p = m_phrases[i];
    m_firstNote[i] = -1;
    for (int k = 0; k < p.noteCount; ++k)
        if (p.notes[k].start >= p.loopStart && p.notes[k].start < p.loopEnd - 0.05f) {
            m_firstNote[i] = k;
            return;
        }
}

void MonoPianoRoll::relocate()
{
    const Phrase& p = m_phrases[m_playPhrase];
    if (p.noteCount == 0) {
        if (!m_recording)
            stop();
        return;
    }
    // The queued trigger belongs to the old position and has to go before another is queued,
    // otherwise two chains of notes would run side by side.
    const uint8_t cancel[3] = {PartEvent::kEventQueueControl, 2, 0};
    scheduleEvents(cancel);
    const double L = p.loopEnd - p.loopStart;
    // Folds the playhead into the loop; with a loop from 0 to 8, 9 becomes 1. An empty loop must
    // be skipped, because these loops would never end with a length of 0.
    if (L > 0.0) {
        while (m_playhead < p.loopStart - 0.02)
            m_playhead += L;
        while (m_playhead > p.loopEnd)
            m_playhead -= L;
    }
    m_nextNote = -1;
    // The 0.02 tolerance matches syncPosition, so a playhead of -0.01 or 0.01 still finds the note
    // at 0.
    for (int k = 0; k < p.noteCount; ++k)
        if (p.notes[k].start > m_playhead - 0.02 && p.notes[k].start < p.loopEnd) {
            m_nextNote = k;
            break;
        }
    // Nothing is left before the loop end, so the first note comes next and the playhead goes back
    // by one loop. In a loop of 8, playhead 7.5 becomes -0.5, which puts a note at 0 half a beat
    // ahead. A negative playhead has been wrapped already and must not be moved twice.
    if (m_nextNote < 0 && m_playhead >= 0.0) {
        m_nextNote = m_firstNote[m_playPhrase];
        m_playhead -= L;
    }
    if (m_playing)
        scheduleNote();
}

void MonoPianoRoll::scheduleNote()
{
    const Phrase& p = m_phrases[m_playPhrase];
    if (p.noteCount == 0) {
        if (!m_recording)
            stop();
        return;
    }
    // With no note to queue, no event will carry the chain on, so process has to restart it at the
    // loop end.
    m_waitForWrap = m_nextNote < 0;
    if (m_nextNote < 0 || m_nextNote >= p.noteCount)
        return;
    const int n = m_nextNote;
    const Note& note = p.notes[n];
    double t = grooved(note.start);
    // The grooved time has already passed: the note plays at once and its lateness is kept as a
    // negative offset for the receiver. Time 0.98 at playhead 1.0 gives -0.02 beat.
    if (m_playhead > t) {
        m_timingOffset = static_cast<float>(t - m_playhead);
        t = m_playhead;
    } else {
        m_timingOffset = 0.0f;
    }
    // The upper limit of 79 keeps the note within MIDI's 127 once 48 is added back.
    const int fitted = clampIndex(fitPitch(note.pitch), 0, 127 - 48);
    const double L = p.loopEnd - p.loopStart;
    const Note& next = n < p.noteCount - 1 ? p.notes[n + 1] : p.notes[0];
    // Beats between this note's end and the next start, taking the first note of the next round
    // after the last one. A next note without the glide flag (2) gets a large gap, which rules out
    // legato.
    double gap = (n < p.noteCount - 1 ? next.start : L + next.start) - (note.start + note.length);
    if (!(next.flags & 2))
        gap = 100.0;
    int velocity = 0;
    // Flag 1 mutes a note. It is still queued, with velocity 0, because its dispatch is what
    // queues the following note.
    if (!(note.flags & 1)) {
        const float v = note.velocity;
        if (m_humanizeVelocity > 0.0f) {
            const float r1 = x7RandomUnit();
            const float r2 = x7RandomUnit();
            // One random number sets how far the velocity moves from its own value, the other
            // where it moves to. With v 0.8, humanise 0.5, r2 1 and r1 0, the result is 127 * 0.4,
            // cut to 50.
            velocity = static_cast<int>(
                127.0f * (v * (1.0f - m_humanizeVelocity * r2) + m_humanizeVelocity * r2 * r1));
        } else {
            velocity = static_cast<int>(127.0f * v);
        }
        velocity = clampIndex(velocity, 0, 127);
    }
    // dispatchDueEvent reads the note index back from byte 36; the due time in samples sits at
    // byte 32. Half a beat ahead at 22050 samples per beat is 11025.
    uint8_t record[44] = {};
    record[0] = PartEvent::kEventSliceTrigger;
    record[1] = static_cast<uint8_t>(fitted);
    record[2] = static_cast<uint8_t>(velocity);
    const int32_t due = static_cast<int32_t>((t - m_playhead) * m_samplesPerBeat);
    const int32_t tag = n;
    std::memcpy(record + 32, &due, 4);
    std::memcpy(record + 36, &tag, 4);
    queueEvent(record);
    if (velocity == 0)
        return;
    double e = note.start + note.length;
    // A note may ring on past the loop end until the first note of the next round starts, but not
    // over it. In a loop from 0 to 8, an end at 8.5 is cut to 8 if the first note is at 0, and
    // kept if it is at 1.
    const int first = m_firstNote[m_playPhrase];
    if (e > p.loopEnd && first >= 0 && e - p.loopEnd > p.notes[first].start - p.loopStart)
        e = p.loopEnd;
    const int nextFitted = clampIndex(fitPitch(next.pitch), 0, 127 - 48);
    const bool legato = gap == 0.0 && nextFitted != fitted;
    // Legato holds the note 10 samples into the next so that they overlap. Otherwise it ends 5
    // samples early, so a repeated pitch gets its note-off before its new note-on.
    int32_t offDue = static_cast<int32_t>((grooved(e) - m_playhead) * m_samplesPerBeat) + (legato ? 10 : -5);
    if (offDue < 0)
        offDue = 0;
    // An older note-off waiting for the same pitch would cut this note short.
    const uint8_t cancelOffs[3] = {PartEvent::kEventQueueControl, 5, static_cast<uint8_t>(fitted)};
    scheduleEvents(cancelOffs);
    uint8_t off[16] = {};
    off[0] = PartEvent::kEventDelayedMidi;
    off[1] = 0x80;
    off[2] = static_cast<uint8_t>(fitted);
    std::memcpy(off + 8, &offDue, 4);
    queueEvent(off);
}

void MonoPianoRoll::dispatchDueEvent(int offset)
{
    uint8_t event[SlotSize];
    if (!takeHeadEvent(event))
        return;
    if (event[0] == PartEvent::kEventDelayedMidi) {
        const int note = event[2] + 48;
        // The key being recorded is still held by the player, so a note-off from the phrase must
        // not silence it. Output goes straight to the base class, because this class's midiEvent
        // would take low notes for trigger keys.
        if (event[1] == 0x80 && note != m_recordedKey) {
            const uint8_t off[3] = {0x80, static_cast<uint8_t>(note), event[3]};
            X7MidiPart::midiEvent(off);
            m_sounding.remove(note);
        }
        return;
    }
    if (event[0] != PartEvent::kEventSliceTrigger)
        return;
    const Phrase& p = m_phrases[m_playPhrase];
    int32_t n;
    std::memcpy(&n, event + 36, 4);
    // The phrase may have changed since the event was queued, so its index is checked again.
    if (n < 0 || n >= p.noteCount)
        return;
    // In replace mode a note without flag 4, one not recorded in this pass, is deleted when its
    // turn comes instead of being played. Removal moves later notes down, so a recorded note at
    // index 7 becomes 6 when note 3 goes.
    if (m_recording && m_replace && !(p.notes[n].flags & 4)) {
        Phrase& live = m_phrases[m_playPhrase];
        removeNote(live, n);
        if (m_recordedNote > n)
            --m_recordedNote;
        updateFirstNote(m_playPhrase);
        markView();
        relocate();
        return;
    }
    const Note& note = p.notes[n];
    const int midi = event[1] + 48;
    // The note being recorded sounds from its key already.
    if (n != m_recordedNote && event[2] > 0) {
        if (note.flags & 2) {
            const uint8_t portamento[20] = {0x30, 0x55, 0x80,
                                            0}; // a whole 0x30 record: receivers read 20 bytes
            X7MidiPart::midiEvent(portamento);
        }
        // A note more than half a beat late gets a key of its own in the guard, 1003 instead of 3,
        // so it is not matched with the same note played on time.
        const int key = n + (m_timingOffset < -0.5f ? 1000 : 0);
        switch (m_guard.trigger(key, midi, offset / m_sampleRate)) {
        case TriggerGuard::Blocked: {
            // The entry is written before the counter is released, so forwardToObserver never
            // reads a slot whose count it has seen but whose content is not there yet. The message
            // itself is printed there.
            const int w = m_blockedWritten.load(std::memory_order_relaxed);
            m_blocked[w % BlockedRing] = {m_playPhrase, n};
            m_blockedWritten.store(w + 1, std::memory_order_release);
            break;
        }
        case TriggerGuard::Retrigger:
        case TriggerGuard::New: {
            // Ends the same pitch first, so a note still sounding is started afresh rather than
            // doubled.
            const uint8_t off[3] = {0x80, static_cast<uint8_t>(midi), 0};
            X7MidiPart::midiEvent(off);
            uint8_t start[48] = {};
            start[0] = PartEvent::kEventNoteStart;
            start[1] = static_cast<uint8_t>(midi);
            start[2] = event[2];
            start[3] = 1;
            const float level = 1.0f;
            // Maps pan from -1..1 to 0..1, so the centre is 0.5.
            const float pan = (note.pan + 1.0f) * 0.5f;
            std::memcpy(start + 12, &level, 4);
            std::memcpy(start + 32, &pan, 4);
            std::memcpy(start + 36, &note.filter, 4);
            std::memcpy(start + 40, &note.decay, 4);
            std::memcpy(start + 44, &m_timingOffset, 4);
            X7MidiPart::midiEvent(start);
            m_sounding.add(midi);
            break;
        }
        }
    }
    m_lastNote = n;
    m_nextNote = n + 1;
    if (m_nextNote >= p.noteCount || p.notes[m_nextNote].start >= p.loopEnd) {
        // Wraps as soon as the last note has been played, not when the loop end is reached. In a
        // loop from 0 to 8, a last note at 7 leaves the playhead at about -1, and a first note at
        // 0 is due one beat later.
        m_playhead -= p.loopEnd - p.loopStart;
        m_nextNote = m_firstNote[m_playPhrase];
        // A new round begins: notes recorded in the last one count as old and can now be replaced.
        if (m_recording)
            for (int k = 0; k < p.noteCount; ++k)
                m_phrases[m_playPhrase].notes[k].flags &= ~4;
        endAutoFill();
    }
    scheduleNote();
}

bool MonoPianoRoll::endAutoFill()
{
    // Returns true only if it changed the phrase. It queues nothing itself, so the caller has to
    // call scheduleNote afterwards.
    if (!m_autoFill || m_recording || m_mainPhrase < 0 || m_mainPhrase == m_playPhrase)
        return false;
    m_autoFill = false;
    // The playhead has just wrapped on the fill's loop: the main phrase's loop takes over at
    // the same moment.
    m_playhead += m_phrases[m_mainPhrase].loopStart - m_phrases[m_playPhrase].loopStart;
    m_playPhrase = m_mainPhrase;
    m_nextNote = m_firstNote[m_playPhrase];
    return true;
}

void MonoPianoRoll::toMainPhrase()
{
    // Goes back at once, unlike endAutoFill, which waits for the fill's loop to wrap.
    m_autoFill = false;
    if (m_mainPhrase < 0 || m_mainPhrase == m_playPhrase || !m_playing)
        return;
    m_playPhrase = m_mainPhrase;
    m_playhead = syncPosition(false);
    relocate();
}

void MonoPianoRoll::reportPlay(uint8_t state)
{
    m_playReported = state;
    x7ReportToHost(*this, x7Tag("play"), &m_playReported, 1);
}

void MonoPianoRoll::startPlaying(int phrase)
{
    // The order matters: syncPosition reads the playing phrase, and relocate queues a note only if
    // m_playing is set. An empty phrase is stopped again by relocate unless recording is on.
    m_playPhrase = phrase;
    m_playhead = syncPosition(true);
    m_playing = true;
    m_guard.clear();
    reportPlay(1);
    if (m_patch) {
        const float position = static_cast<float>(m_playhead);
        m_patch->setChunk(x7Tag("strt"), &position, 4);
    }
    relocate();
}

void MonoPianoRoll::stop()
{
    // Remembered so that stopping twice reports to the host only once, while the queue and the
    // sounding notes are cleared each time.
    const bool was = m_playing;
    m_playing = false;
    m_waitForWrap = false;
    m_stopAsked = false;
    m_recordedNote = -1;
    m_recordedKey = -1;
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    m_sounding.clear();
    const uint8_t off[3] = {0xB0, 123, 0};
    X7MidiPart::midiEvent(off);
    if (was)
        reportPlay(0);
}

void MonoPianoRoll::takePending()
{
    // Each exchange takes a request once and resets it. The stop comes before the trigger, so a
    // trigger asked for in the same block still starts its phrase, and the release comes last, so
    // that it follows its own press.
    if (m_pendingStop.exchange(false))
        stop();
    if (m_pendingRelocate.exchange(false) && m_playing)
        relocate();
    const int trigger = m_pendingTrigger.exchange(-1);
    if (trigger >= 0) {
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(m_baseNote + trigger),
                               static_cast<uint8_t>(m_lastVelocity)};
        m_lastTriggered = trigger;
        midiEvent(on);
    }
    const int audition = m_pendingAudition.exchange(-1);
    if (audition >= 0) {
        // Only one audition note sounds at a time. It goes to the base class, so it never acts as
        // a trigger key.
        if (m_auditionNote >= 0) {
            const uint8_t off[3] = {0x80, static_cast<uint8_t>(m_auditionNote + 48), 100};
            X7MidiPart::midiEvent(off);
        }
        m_auditionNote = audition;
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(audition + 48), 100};
        X7MidiPart::midiEvent(on);
    }
    if (m_pendingAuditionRelease.exchange(false) && m_auditionNote >= 0) {
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(m_auditionNote + 48), 100};
        X7MidiPart::midiEvent(off);
        m_auditionNote = -1;
    }
    const int release = m_pendingRelease.exchange(-1);
    if (release >= 0) {
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(m_baseNote + release), 0};
        midiEvent(off);
    }
}

void MonoPianoRoll::stretchRecordedNote(double y)
{
    Phrase& p = m_phrases[m_playPhrase];
    if (m_recordedNote < 0 || m_recordedNote >= p.noteCount)
        return;
    Note& n = p.notes[m_recordedNote];
    const double g = m_grid;
    // Rounds the note's end to the nearest grid line and keeps at least one grid step. With grid
    // 0.25, start 1.0 and position 1.4, the end becomes 1.5 and the length 0.5.
    const double length = std::floor((g * 0.5 + y) / g) * g - n.start;
    n.length = static_cast<float>(length > g ? length : g);
}

void MonoPianoRoll::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    takePending();
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    if (m_playing) {
        const Phrase& p = m_phrases[m_playPhrase];
        const double L = p.loopEnd - p.loopStart;
        if (m_recording || m_posFollow) {
            double y = m_playhead < 0.0 ? m_playhead + L : m_playhead;
            y = std::fmod(y, 16.0);
            // The shown half changes above 8.25 and below 7.75 only, so it does not flicker around
            // beat 8.
            if (y > 8.25 && m_viewBar == 0)
                m_viewBar = 1;
            else if (y < 7.75 && m_viewBar == 1)
                m_viewBar = 0;
            if (m_recording)
                stretchRecordedNote(y);
        }
        m_playhead += frames * m_beatsPerSample;
        // Wraps here only when no queued note will do it: the chain waits for the loop end, or the
        // phrase is empty while recording. In other cases dispatchDueEvent has already taken off
        // the loop length, and doing it again would lose a round.
        if ((m_waitForWrap || p.noteCount == 0) && m_playhead >= p.loopEnd && L > 0.0) {
            m_playhead -= L;
            if (m_waitForWrap) {
                m_nextNote = m_firstNote[m_playPhrase];
                endAutoFill();
                scheduleNote();
            } else if (endAutoFill()) {
                scheduleNote();
            }
        }
    }
    // Runs while stopped too, so the guard's clock, in seconds, never stands still.
    m_guard.advance(frames / m_sampleRate);
}

void MonoPianoRoll::triggerKey(const uint8_t* event, int phrase)
{
    if (!m_hostPlay)
        m_triggerKeys.add(event[1]);
    m_lastVelocity = event[2];
    m_lastTriggered = phrase;
    switch (m_fillMode[phrase]) {
    case WhileHeld:
        // m_mainPhrase stays as it was, so releasing this key can lead back to it.
        m_fillKey = event[1];
        m_autoFill = false;
        break;
    case AutoFill:
        // With no main phrase yet, the fill is the phrase that plays on.
        m_autoFill = m_mainPhrase >= 0 && m_mainPhrase != phrase;
        if (!m_autoFill)
            m_mainPhrase = phrase;
        break;
    default:
        m_mainPhrase = phrase;
        m_autoFill = false;
        m_fillKey = -1;
        break;
    }
    if (m_keyFollow) {
        // Writes the parameter through the base class, which skips this class's switch; the edit
        // phrase and view are therefore updated by hand.
        wzDSP::setParameterValue(14, phrase / 11.0f);
        m_editPhrase = phrase;
        markView();
    }
    if (!m_playing) {
        startPlaying(phrase);
        return;
    }
    m_playPhrase = phrase;
    // The same position in the new phrase when asked for (0x91), else the grid's place.
    if (event[0] != 0x91)
        m_playhead = syncPosition(false);
    relocate();
}

void MonoPianoRoll::releaseTriggerKey(int key)
{
    m_triggerKeys.remove(key);
    const bool fillReleased = key == m_fillKey;
    if (fillReleased)
        m_fillKey = -1;
    // Something still holds playback: another key, the latch or the host. Releasing a fill key
    // then returns to the main phrase instead of stopping.
    if (m_triggerKeys.count > 0 || (m_latch && !m_stopAsked) || m_hostPlay) {
        if (fillReleased)
            toMainPhrase();
        if (m_triggerKeys.count > 0)
            return;
    }
    // With latch on, only an explicit stop request ends playback here. The stop is left for
    // takePending.
    if (m_latch ? m_stopAsked : (!m_hostPlay || m_stopAsked))
        m_pendingStop.store(true);
}

void MonoPianoRoll::recordNoteOn(int key, int velocity)
{
    Phrase& p = m_phrases[m_playPhrase];
    const double L = p.loopEnd - p.loopStart;
    double y = m_playhead < 0.0 ? m_playhead + L : m_playhead;
    y = std::fmod(y, 16.0);
    // Snaps to the nearest grid line: with grid 0.25, position 1.4 becomes 1.5. A key that snaps
    // onto the loop end is dropped, not moved to the loop start.
    const float start = static_cast<float>(std::floor((y + m_grid * 0.5) / m_grid) * m_grid);
    if (p.noteCount >= MaxNotes || start >= p.loopEnd || key - 48 < 0)
        return; // a full phrase takes no more notes
    Note n = kDefaultNote;
    n.start = start;
    n.length = m_grid;
    n.pitch = key - 48;
    n.velocity = velocity / 127.0f;
    n.flags = 4;
    int at = p.noteCount;
    p.notes[p.noteCount++] = n;
    sortNotes(p, at);
    // resolveOverlaps leaves the new note's index in m_selected. It is borrowed for that and put
    // back, so recording does not change the selection.
    const int keep = m_selected;
    resolveOverlaps(p, at);
    m_recordedNote = m_selected;
    m_selected = keep;
    m_recordedKey = key;
    markView();
    updateFirstNote(m_playPhrase);
    // Inserting a note shifts the indices, so the queued trigger may point at the wrong one.
    if (m_playing)
        relocate();
}

int MonoPianoRoll::midiEvent(const uint8_t* event)
{
    if (!m_active)
        return X7MidiPart::midiEvent(event);
    const uint8_t status = event[0];
    const uint8_t kind = status & 0xF0;
    if (kind == 0xB0 && (event[1] == 120 || event[1] == 123)) {
        stop();
        return X7MidiPart::midiEvent(event);
    }
    // A note-on with velocity 0 counts as a note-off.
    const bool on = (kind == 0x90 || kind == 0x10) && event[2] > 0;
    const bool off = kind == 0x80 || ((kind == 0x90 || kind == 0x10) && event[2] == 0);
    if (!on && !off)
        return X7MidiPart::midiEvent(event);
    const int key = event[1];
    if (key < m_baseNote)
        return 1;
    if (key < m_baseNote + kTriggerRange) {
        if (on)
            triggerKey(event, key - m_baseNote);
        else
            releaseTriggerKey(key);
        return 1;
    }
    if (m_recording && m_pendingTrigger.load() < 0) {
        if (on) {
            if (!m_playing)
                startPlaying(m_playPhrase);
            recordNoteOn(key, event[2]);
        } else if (key == m_recordedKey) {
            m_recordedNote = -1;
            m_recordedKey = -1;
        }
        return X7MidiPart::midiEvent(event);
    }
    switch (m_noteRange) {
    case 1:
        if (on) {
            // Two octaves above the base note means no shift; three keys higher gives +3.
            m_transposition = key - m_baseNote - 24;
            if (m_playing)
                relocate();
        }
        return 1;
    case 2:
        return X7MidiPart::midiEvent(event);
    default:
        if (on)
            triggerKey(event, m_playPhrase);
        else
            releaseTriggerKey(key);
        return 1;
    }
}

void MonoPianoRoll::forwardToObserver()
{
    // Cleared before the refresh, so a change made meanwhile sets it again and is drawn next time.
    if (m_viewDirty.exchange(false))
        refreshView();
    const int written = m_blockedWritten.load(std::memory_order_acquire);
    // If the writer has run ahead by more than the ring holds, the overwritten entries are
    // skipped.
    if (written - m_blockedRead > BlockedRing)
        m_blockedRead = written - BlockedRing;
    for (; m_blockedRead < written; ++m_blockedRead) {
        const Blocked& b = m_blocked[m_blockedRead % BlockedRing];
        x7DebugPrintf(X7DebugLevel::Sequencer,
                      "PhraseSeq: double trigger detected and blocked [ patt %d, eve %d ]", b.phrase, b.note);
    }
    X7MidiPartArp::forwardToObserver();
}

// ---- view ----

void MonoPianoRoll::applyScale(int i, bool tellParent)
{
    // 0 means no key, odd values mode 1 and even values mode 2, with a new root every second step:
    // 7 gives mode 1 on root 3, and 24 gives mode 2 on root 11.
    m_keyMode = i == 0 ? 0 : (i % 2 ? 1 : 2);
    m_keyRoot = i == 0 ? 0 : (i - 1) / 2;
    markView();
    if (!tellParent)
        return;
    const int32_t pair[2] = {m_keyMode == 2 ? 1 : 0, m_keyRoot};
    if (auto* parent = dynamic_cast<wzDSP*>(parentDsp()))
        parent->setChunk(x7Tag("scal"), pair, sizeof pair);
}

void MonoPianoRoll::fillView()
{
    const Phrase& p = m_phrases[m_editPhrase];
    m_view.count = p.noteCount;
    m_view.loopEnd = p.loopEnd;
    m_view.loopStart = p.loopStart;
    m_view.viewBarOffset = m_viewBar ? 8.0f : 0.0f;
    m_view.viewPhrase = m_editPhrase;
    m_view.lastEdited = m_selected;
    for (int k = 0; k < p.noteCount; ++k) {
        const Note& n = p.notes[k];
        m_view.position[k] = n.start;
        m_view.length[k] = n.length;
        m_view.pitch[k] = n.pitch;
        // Both pitches are passed on, since transposition and key change what is heard but not
        // what is stored.
        m_view.fittedPitch[k] = fitPitch(n.pitch);
        float v;
        switch (m_page) {
        case FilterPage:
            v = n.filter * 100.0f;
            break;
        case DecayPage:
            v = n.decay * 100.0f;
            break;
        case PanPage:
            // Pages share a 0 to 100 scale; pan 0.5 becomes 75.
            v = (n.pan + 1.0f) * 50.0f;
            break;
        case GlidePage:
            v = (n.flags & 2) ? 100.0f : 0.0f;
            break;
        default:
            v = n.velocity * 100.0f;
            break;
        }
        m_view.value[k] = v;
        m_view.flags[k] = n.flags;
    }
}

void MonoPianoRoll::refreshView()
{
    // Filled before the notifications, so an observer that reads the view in response finds the
    // new state.
    fillView();
    if (wzObserver* o = observer()) {
        o->notify(this, 5, static_cast<int>(x7Tag("vwpt")), 0.0f, 0, 0);
        o->notify(this, 5, static_cast<int>(x7Tag("rand")), 0.0f, 0, 0);
    }
}
