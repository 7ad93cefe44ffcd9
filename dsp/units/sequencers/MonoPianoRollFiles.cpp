// The piano roll's files: phrases to and from Standard MIDI files.

#include "dsp/units/sequencers/MonoPianoRoll.h"

#include "dsp/patch/X7Patch.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/MonoPianoRollDetail.h"
#include "dsp/units/sequencers/StepTiming.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>
#include <string>

// ---- Standard MIDI files ----

namespace {

// Turns a Standard MIDI file into a phrase and the play phrase into a file. importChunk loads the
// bytes or a path, has importMidi build a separate phrase, and only then replaces the edit phrase,
// and for some ids the others as well. Import reads the merged events twice: once to find the
// extent and the step grid, once to place the notes. Attributes received earlier restore what MIDI
// notes do not carry, matched by the order of the note-ons.
bool isNoteOn(const X7MidiFileEvent& e)
{
    return e.extra != X7MidiFile::MetaFlag && (e.status & 0xF0) == 0x90 && e.data2 > 0;
}

// By the MIDI standard a note-on with velocity 0 ends a note, so it counts here and not as a
// start.
bool isNoteOff(const X7MidiFileEvent& e)
{
    return e.extra != X7MidiFile::MetaFlag &&
           ((e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0));
}

} // namespace

bool MonoPianoRoll::importMidi(X7MidiFile& file, Phrase& out)
{
    // After merging, track 0 holds the events of the whole file.
    file.mergeTracks();
    if (file.trackCount() == 0)
        return false;
    const auto& events = file.track(0);
    int noteOns = 0, vote = 0;
    double earliest = 0.0, latest = 0.0;
    for (const X7MidiFileEvent& e : events) {
        if (!isNoteOn(e) || !std::isfinite(e.time))
            continue;
        if (noteOns == 0 || e.time < earliest)
            earliest = e.time;
        if (noteOns == 0 || e.time > latest)
            latest = e.time;
        ++noteOns;
        vote += classifyStepGrid(e.time);
    }
    // Attributes apply when there is one for each note-on. Positions then count from beat 0
    // instead of from the start of the first note's bar, which for a first note at 9.5 in bars of
    // 4 is beat 8.
    const bool matched = m_attributeCount > 0 && noteOns == m_attributeCount;
    const double origin = matched ? 0.0 : earliest - std::fmod(earliest, m_barBeats);
    const double length = latest - origin;
    // The loop is sized by the last note's start, in steps of four beats: 9 gives 12, but 8.25
    // gives 8, and that last note is then left out. The result is held from 4 to 16.
    double loopEnd = (std::trunc(length / 4.0) + (std::fmod(length, 4.0) > 0.5 ? 1.0 : 0.0)) * 4.0;
    loopEnd = loopEnd > 16.0 ? 16.0 : loopEnd <= 0.0 ? 4.0 : loopEnd;
    // The votes of the note starts choose between eighths of a beat and sixths for triplets; a tie
    // takes eighths.
    double G = vote <= 0 ? 0.125 : 1.0 / 6.0;
    if (matched) {
        const float g = m_attributes[0].grid;
        if (g >= 0.0625f && g <= 1.0f)
            G = g;
    }
    emptyPhrase(out, static_cast<float>(loopEnd));
    // For each MIDI key, the index of its note still waiting for an end, or -1.
    int open[128];
    for (int& o : open)
        o = -1;
    int ordinal = 0;
    for (const X7MidiFileEvent& e : events) {
        if (!std::isfinite(e.time))
            continue;
        // Rounds to the nearest step: with G at 0.125, beat 1.07 becomes 1.125.
        const double t = G * std::floor((e.time - origin + G * 0.5) / G);
        if (isNoteOn(e)) {
            // Counted before a note can be skipped, so the following notes keep their own
            // attributes.
            const int which = ordinal++;
            if (t < 0.0 || t >= loopEnd || out.noteCount >= MaxNotes)
                continue; // a full phrase takes no more notes
            Note n = kDefaultNote;
            n.start = static_cast<float>(t);
            n.length = m_grid;
            // Pitches count from note 48: lower notes come in octaves up.
            int pitch = (e.data1 & 0x7F) - 48;
            while (pitch < 0)
                pitch += 12;
            // Key 60 becomes 12, and key 40 gives -8, which is raised to 4.
            n.pitch = pitch;
            n.velocity = (e.data2 & 0x7F) / 127.0f;
            if (matched) {
                const NoteAttributes& a = m_attributes[which];
                auto unit = [](float v, float lo, float fallback) {
                    return std::isfinite(v) ? (v < lo ? lo : v > 1.0f ? 1.0f : v) : fallback;
                };
                n.decay = unit(a.decay, 0.0f, 1.0f);
                n.filter = unit(a.filter, 0.0f, 1.0f);
                n.pan = unit(a.pan, -1.0f, 0.0f);
                if (a.glide == 1.0f)
                    n.flags |= 2;
            }
            open[e.data1 & 0x7F] = out.noteCount;
            out.notes[out.noteCount++] = n;
        } else if (isNoteOff(e)) {
            int& k = open[e.data1 & 0x7F];
            // Both ends are on the grid, so a short note can get length 0 and is dropped below. An
            // end past the loop leaves the length of one grid unit set at the start.
            if (k >= 0 && t <= loopEnd)
                out.notes[k].length = static_cast<float>(t - out.notes[k].start);
            k = -1;
        }
    }
    for (int k = out.noteCount - 1; k >= 0; --k)
        if (out.notes[k].length < G * 0.5)
            removeNote(out, k);
    const int keep = m_selected;
    // One call can remove several notes, so k is checked again against the shrunken count. The
    // selection is restored because it belongs to the edit phrase, not to this one.
    for (int k = out.noteCount - 1; k >= 0; --k)
        if (k < out.noteCount)
            resolveOverlaps(out, k);
    m_selected = keep;
    // The attributes serve a single import.
    m_attributeCount = 0;
    return true;
}

bool MonoPianoRoll::importChunk(uint32_t id, const void* data, int size)
{
    if (!data || size <= 0)
        return false;
    X7MidiFile file;
    if (id == 67 || id == 68) {
        // A path: its bytes up to the first zero, at most the payload.
        const std::string path(static_cast<const char*>(data),
                               strnlen(static_cast<const char*>(data), static_cast<std::size_t>(size)));
        if (path.empty() || !file.load(path.c_str()))
            return false;
    } else {
        file = X7MidiFile(static_cast<const uint8_t*>(data), size);
    }
    Phrase imported;
    // A file that does not parse changes nothing.
    if (!importMidi(file, imported))
        return false;
    Phrase& p = m_phrases[m_editPhrase];
    ++m_editSerial;
    // First the old state, then the replacement, then the new state, so the import can be undone
    // as one step.
    pushSnapshotOnce(m_editPhrase);
    p = imported;
    pushSnapshot(m_editPhrase);
    m_saved[m_editPhrase] = p;
    m_selected = -1;
    changed(m_editPhrase);
    // These ids fill the other phrases too. Their histories are emptied, so for them the import
    // cannot be undone.
    if (id == 66 || id == 68 || id == 70) {
        for (int i = 0; i < NumPhrases; ++i) {
            if (i == m_editPhrase)
                continue;
            m_phrases[i] = p;
            m_saved[i] = p;
            resetHistory(i);
            changed(i);
        }
    }
    return true;
}

const void* MonoPianoRoll::exportMidi(int& size)
{
    const Phrase& p = m_phrases[m_playPhrase];
    m_writer.begin("QM25 phrase", "QM25");
    // Without a stream, or with a tempo of 0, the file gets 120 beats per minute.
    const double bpm = streamInfo() && streamInfo()->tempo() > 0.0 ? streamInfo()->tempo() : 120.0;
    m_writer.tempo(bpm);
    m_writer.newTrack("PhraseSequencer exported MIDI");
    double c = 0.0;
    for (int k = 0; k < p.noteCount; ++k) {
        const Note& n = p.notes[k];
        if ((n.flags & 1) || n.start < p.loopStart || n.start >= p.loopEnd)
            continue;
        // Here c is the time written so far, and just the gap up to the note is advanced. Starts
        // are not shifted, so a loop beginning at beat 4 leaves the file silent until then.
        if (n.start > c)
            m_writer.advance(n.start - c);
        const int note = clampIndex(n.pitch + 48, 0, 127);
        // At least 1, because a velocity of 0 would be read back as the end of a note.
        m_writer.noteOn(note, clampIndex(static_cast<int>(n.velocity * 127.0f), 1, 127));
        m_writer.advance(n.length > 0.0f ? n.length : 0.0);
        m_writer.noteOff(note);
        c = n.start + (n.length > 0.0f ? n.length : 0.0f);
    }
    const uint8_t* file = m_writer.finish(size);
    if (!file)
        size = 0;
    return file;
}
