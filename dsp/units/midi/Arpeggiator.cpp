/*
 * Collects incoming notes and plays them back as a stepped pattern. midiEvent() keeps the list of
 * held notes and moves the run state between Idle, Running and Stopping; process() cuts the block
 * at event points that either release what sounds or call step(), so a note lasts about half a
 * step. m_entries keeps arrival order, and m_order lists its indices by pitch. Output goes through
 * X7MidiPart::midiEvent(), because this class's own override would take it for new input.
 */
#include "dsp/units/midi/Arpeggiator.h"

#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/HostReport.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Beats per step of each "Rate" choice.
const double kStepLengths[10] = {1.0f,        0.75f, 2.0f / 3.0f, 0.5f,        0.375f,
                                 1.0f / 3.0f, 0.25f, 0.1875f,     1.0f / 6.0f, 0.125f};
// Semitone corrections above the root, major then natural minor.
const int kScale[2][12] = {{0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0}, {0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 0, -1}};

int indexOf(int parameter, float v)
{
    const wzParameterType* type = UnitTables::Arpeggiator.rows[parameter].type;
    return type ? type->toIndex(v) : 0;
}

} // namespace

Arpeggiator::Arpeggiator(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Arpeggiator);
    for (int i = 0; i < UnitTables::Arpeggiator.totalCount; ++i)
        setParameterValue(i, getParameterValue(i));
    m_activeApplied = m_active;
    m_latchApplied = m_latch;
}

void Arpeggiator::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    const int i = indexOf(index, v);
    switch (index) {
    case 0:
        m_active = i > 0;
        break;
    case 1:
        m_stepLength = kStepLengths[i < 0 ? 0 : i > 9 ? 9 : i];
        break;
    case 2:
        m_latch = i > 0;
        break;
    case 3:
        m_retrig = i;
        break;
    case 4:
        m_mode = i;
        break;
    case 5:
        m_octaves = i < 1 ? 1 : i > 4 ? 4 : i;
        break;
    case 6:
        m_sync = i > 0;
        break;
    case 7:
        // Choice 0 turns correction off; after that odd choices are major and even ones minor, two
        // per root: 5 is major and 6 minor, both on root 2.
        m_scaleKind = i == 0 ? 0 : (i % 2 == 1 ? 1 : 2);
        m_scaleRoot = i == 0 ? 0 : (i - 1) / 2;
        // While notes sound, the new scale waits until process() has released them.
        if (m_soundingCount == 0) {
            m_appliedKind = m_scaleKind;
            m_appliedRoot = m_scaleRoot;
        }
        break;
    default:
        break;
    }
}

bool Arpeggiator::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPart::setStreamInfo(info);
    for (int i = 0; i < UnitTables::Arpeggiator.totalCount; ++i)
        setParameterValue(i, getParameterValue(i));
    m_stepWrap = 16;
    m_count = 0;
    m_soundingCount = 0;
    m_sustain = false;
    m_runState = Idle;
    m_activeApplied = m_active;
    m_latchApplied = m_latch;
    return true;
}

bool Arpeggiator::setChunk(uint32_t id, const void* data, int size)
{
    if (id == x7Tag("stop")) {
        // Only the state changes here: process() releases the sounding notes and goes Idle at the
        // next event point, while the host hears of the stop at once.
        if (m_runState == Running)
            m_runState = Stopping;
        if (m_playReported == 1)
            reportPlay(0);
        return true;
    }
    return X7MidiPart::setChunk(id, data, size);
}

const void* Arpeggiator::getChunk(uint32_t id, int& size)
{
    if (id == 17) {
        m_stepReport = m_runState != Idle ? m_stepCounter : -1;
        size = 4;
        return &m_stepReport;
    }
    if (id == x7Tag("stld")) {
        // The level falls by 0.3 per read once nothing plays: 1, 0.7, 0.4, 0.1, 0. m_stepped
        // catches a step whose notes began and ended between two reads, so each read clears it.
        if (m_runState != Idle && (m_soundingCount > 0 || m_stepped))
            m_activity = 1.0f;
        else
            m_activity = m_activity > 0.3f ? m_activity - 0.3f : 0.0f;
        m_stepped = false;
        size = 4;
        return &m_activity;
    }
    size = 0;
    return nullptr;
}

int Arpeggiator::find(int note) const
{
    for (int k = 0; k < m_count; ++k)
        if (m_entries[k].event[1] == note)
            return k;
    return -1;
}

// Enters a note or refreshes one of the same pitch, which keeps its place in the arrival order.
// With purge, notes held only by the latch are dropped, so a new key begins a new set. A new pitch
// is ignored when the list is full. Returns true when exactly one note is listed.
bool Arpeggiator::add(const uint8_t* event, bool purge)
{
    bool found = false;
    for (int k = 0; k < m_count;) {
        Entry& e = m_entries[k];
        if (!found && e.event[1] == event[1]) {
            std::memcpy(e.event, event, sizeof e.event);
            e.released = false;
            found = true;
            ++k;
        } else if (purge && e.released) {
            // remove() shifts the next entry into k, so k must not advance.
            remove(k);
        } else {
            ++k;
        }
    }
    if (!found && m_count < MaxNotes) {
        const int k = m_count++;
        std::memcpy(m_entries[k].event, event, sizeof m_entries[k].event);
        m_entries[k].released = false;
        // The order index lists entries by pitch; a later note stands after equal ones.
        int at = k;
        // Pitches 60 and 67 joined by 64 are entries 0, 1 and 2, with the order 0, 2, 1.
        for (int i = 0; i < k; ++i) {
            if (m_entries[m_order[i]].event[1] > event[1]) {
                at = i;
                break;
            }
        }
        for (int i = k; i > at; --i)
            m_order[i] = m_order[i - 1];
        m_order[at] = k;
    }
    return m_count == 1;
}

// Closes the gap in the entries and renumbers the order index: removing entry 0 from the order 0,
// 2, 1 leaves 1, 0. An index out of range, such as the -1 from find(), does nothing.
void Arpeggiator::remove(int k)
{
    if (k < 0 || k >= m_count)
        return;
    for (int i = k; i + 1 < m_count; ++i)
        m_entries[i] = m_entries[i + 1];
    int o = 0;
    for (int i = 0; i < m_count; ++i) {
        if (m_order[i] == k)
            continue;
        m_order[o++] = m_order[i] > k ? m_order[i] - 1 : m_order[i];
    }
    --m_count;
}

void Arpeggiator::send(uint8_t a, uint8_t b, uint8_t c)
{
    uint8_t event[32] = {a, b, c};
    X7MidiPart::midiEvent(event);
}

void Arpeggiator::reportPlay(uint8_t state)
{
    m_playReported = state;
    x7ReportToHost(*this, x7Tag("play"), &m_playReported, 1);
}

// Samples to the next event on the beat grid: the next step or, with sounding, the half-step point
// where notes end. With a step of 0.5 and a position 0.1 past the grid, 0.4 beats remain to the
// step and 0.15 to the release. Up to 0.005 beats past a grid line counts as on it.
int Arpeggiator::syncedCountdown(double beat, bool sounding) const
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return 0;
    const float d = std::fmod(static_cast<float>(beat - info->startBeat()), static_cast<float>(m_stepLength));
    double t = d > 0.005f ? m_stepLength - d : 0.0;
    if (sounding)
        t = t > m_stepLength / 2 ? t - m_stepLength / 2 : t + m_stepLength / 2;
    return static_cast<int>(t * info->samplesPerBeat());
}

void Arpeggiator::start()
{
    // Pedal up and all notes off clear what the children received while notes passed straight
    // through. m_sustain is left alone, so process() can restore the pedal when the pattern is
    // switched off.
    send(0xB0, 64, 0);
    send(0xB0, 123, 0);
    m_restart = true;
    m_stepCounter = -1;
    m_stepped = false;
    if (m_count == 0)
        return;
    m_runState = Running;
    if (m_playReported == 0)
        reportPlay(1);
    wzStreamInfo* info = streamInfo();
    m_countdown = m_sync && info ? syncedCountdown(info->beatPosition(), m_soundingCount > 0) : 0;
}

int Arpeggiator::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    const int kind = event[0] & 0xF0;
    if (kind == 0x10 || kind == 0x60) {
        if (m_active) {
            const bool single = add(event, true);
            if ((m_retrig == 1 && single) || m_retrig == 2)
                m_restart = true;
            // A note that arrives before the stop is carried out resumes the run with its
            // countdown intact, without going through start().
            if (m_runState == Stopping)
                m_runState = Running;
            else if (m_runState == Idle)
                start();
            return 1;
        }
        // The list is kept up to date in pass-through too, so switching on finds the held keys.
        add(event, false);
        return X7MidiPart::midiEvent(event);
    }
    if (kind == 0x90 && event[2] > 0) {
        uint8_t on[32] = {0x10, event[1], event[2], 0};
        const float gain = 1.0f;
        std::memcpy(on + 12, &gain, 4);
        return midiEvent(on);
    }
    if (kind == 0x80 || kind == 0x90) {
        const int k = find(event[1]);
        if (m_active) {
            if (m_latch) {
                if (k >= 0)
                    m_entries[k].released = true;
            } else {
                remove(k);
                if (m_count == 0 && m_runState == Running) {
                    m_runState = Stopping;
                    if (m_soundingCount == 0)
                        m_countdown = 0;
                }
            }
            return 1;
        }
        if (m_sustain) {
            if (k >= 0)
                m_entries[k].released = true;
        } else {
            remove(k);
        }
        return X7MidiPart::midiEvent(event);
    }
    if (kind == 0xB0) {
        if (event[1] == 120 || event[1] == 123) {
            m_count = 0;
            if (m_active && m_runState == Running) {
                m_countdown = 0;
                m_runState = Stopping;
            }
        } else if (event[1] == 64) {
            // The pedal doubles as the latch and overrides the value set by row 2; m_sustain
            // remembers it for pass-through.
            m_latch = m_sustain = event[2] > 63;
            if (m_active)
                return 1;
        }
    }
    return X7MidiPart::midiEvent(event);
}

int Arpeggiator::correct(int note) const
{
    if (m_appliedKind == 0)
        return note;
    // Moves a note outside the scale to a neighbour: on root 0, major turns 61 into 62 and minor
    // turns 64 into 63. Adding 12 keeps the index from going negative for notes below the root.
    note += kScale[m_appliedKind - 1][(note - m_appliedRoot + 12) % 12];
    // Note 127 raised by one leaves the MIDI range; 126 lies in the scale, whereas clamping would
    // return the uncorrected 127.
    if (note == 128)
        note = 126;
    return note < 0 ? 0 : note > 127 ? 127 : note;
}

void Arpeggiator::play(const Entry& e, int raise)
{
    // A raise past 127 folds back by octaves: 120 raised by 24 is 144 and plays as 120.
    int note = static_cast<uint8_t>(e.event[1] + raise);
    while (note >= 128)
        note -= 12;
    note = correct(note);
    uint8_t event[32];
    std::memcpy(event, e.event, sizeof event);
    event[1] = static_cast<uint8_t>(note);
    X7MidiPart::midiEvent(event);
    // The number is stored after folding and correction, so the release matches what was played
    // even if the scale has changed since.
    if (m_soundingCount < MaxNotes)
        m_sounding[m_soundingCount++] = note;
}

void Arpeggiator::releaseSounding()
{
    while (m_soundingCount > 0)
        send(0x80, static_cast<uint8_t>(m_sounding[--m_soundingCount]), 64);
}

void Arpeggiator::step()
{
    const int n = m_count;
    const int octaves = m_octaves;
    if (n == 0)
        return;
    m_stepped = true;
    m_stepCounter = m_stepCounter + 1 >= m_stepWrap ? 0 : m_stepCounter + 1;
    auto sorted = [this](int i) -> const Entry& { return m_entries[m_order[i]]; };
    // Modes that walk the list play their first note here; Random needs no position, and Chord
    // resets its own below.
    if (m_restart && m_mode != Random && m_mode != Chord) {
        m_restart = false;
        m_position = 0;
        m_octave = 0;
        m_direction = 1;
        if (m_mode == Down) {
            m_position = n - 1;
            m_octave = octaves - 1;
            m_direction = -1;
            play(sorted(n - 1), 12 * (octaves - 1));
        } else if (m_mode == PlayOrder) {
            play(m_entries[0], 0);
        } else {
            play(sorted(0), 0);
        }
        return;
    }
    const bool bounce = m_mode == UpAndDown || m_mode == UpThenDown;
    switch (m_mode) {
    case Up:
    case PlayOrder: {
        auto at = [&](int i) -> const Entry& { return m_mode == Up ? sorted(i) : m_entries[i]; };
        // Three notes over two octaves make a cycle of six steps. If the list has shrunk below
        // m_position, the pattern moves on to the next octave.
        ++m_position;
        if (m_position < n) {
            play(at(m_position), 12 * m_octave);
        } else {
            m_position = 0;
            ++m_octave;
            if (m_octave < octaves) {
                play(at(0), 12 * m_octave);
            } else {
                m_octave = 0;
                play(at(0), 0);
            }
        }
        break;
    }
    case Down:
        --m_position;
        if (m_position >= 0 && m_position < n) {
            play(sorted(m_position), 12 * m_octave);
        } else {
            m_position = n - 1;
            --m_octave;
            if (m_octave >= 0) {
                play(sorted(n - 1), 12 * m_octave);
            } else {
                m_octave = octaves - 1;
                play(sorted(n - 1), 12 * (octaves - 1));
            }
        }
        break;
    case Random: {
        // The C library's rand() takes a lock; the audio thread draws from the units' source.
        const int r = std::min(n * octaves - 1, static_cast<int>(x7RandomUnit() * float(n * octaves)));
        // The draw covers notes times octaves: with three notes, 4 means octave 1, position 1.
        m_octave = r / n;
        m_position = r % n;
        play(sorted(m_position), 12 * m_octave);
        break;
    }
    case Chord:
        if (m_restart) {
            m_octave = 0;
            m_position = 0;
            m_direction = 1;
        }
        // Raising the lowest m_position notes by an octave gives the inversions. Three notes over
        // two octaves run through positions 0, 1 and 2, then the whole chord an octave up, then 2,
        // 1 and 0 again.
        for (int k = 0; k < n; ++k)
            play(sorted(k), 12 * m_octave + (k < m_position ? 12 : 0));
        if (octaves == 1) {
            m_octave = 0;
            m_position = 0;
            m_direction = 1;
        } else if (m_direction > 0) {
            if (++m_position >= n) {
                m_position = 0;
                ++m_octave;
            }
            if (m_octave >= octaves - 1) {
                m_direction = -1;
                m_octave = octaves - 1;
            }
        } else {
            if (--m_position < 0) {
                m_position = n > 1 ? n - 1 : 0;
                --m_octave;
            }
            if (m_octave <= 0 && m_position == 0) {
                m_direction = 1;
                m_octave = 0;
            }
        }
        break;
    default:
        if (!bounce)
            break;
        if (m_direction > 0) {
            ++m_position;
            if (m_position < n) {
                play(sorted(m_position), 12 * m_octave);
                break;
            }
            ++m_octave;
            if (m_octave < octaves) {
                m_position = 0;
                play(sorted(0), 12 * m_octave);
                break;
            }
            m_octave = octaves - 1;
            m_direction = -1;
            // UpThenDown repeats the end note and UpAndDown does not: three notes in one octave
            // give 0 1 2 2 1 0 0 against 0 1 2 1 0 1. A single note has no neighbour to turn to.
            m_position = m_mode == UpThenDown ? n - 1 : (n > 1 ? n - 2 : n - 1);
            play(sorted(m_position), 12 * m_octave);
        } else {
            --m_position;
            if (m_position >= 0 && m_position < n) {
                play(sorted(m_position), 12 * m_octave);
                break;
            }
            --m_octave;
            if (m_octave >= 0) {
                m_position = n - 1;
                play(sorted(n - 1), 12 * m_octave);
                break;
            }
            m_octave = 0;
            m_direction = 1;
            m_position = m_mode == UpThenDown ? 0 : (n > 1 ? 1 : 0);
            play(sorted(m_position), 0);
        }
        break;
    }
    m_restart = false;
}

void Arpeggiator::process(float**, float** outputs, int frames, int* flags, int offset)
{
    wzStreamInfo* info = streamInfo();
    const double p0 = info ? info->beatPosition() : 0.0;
    if (m_active != m_activeApplied) {
        m_activeApplied = m_active;
        if (m_active) {
            start();
        } else if (m_runState == Running) {
            // Going back to pass-through, the pattern's notes end first, then the pedal is
            // restored and the held keys are played directly.
            releaseSounding();
            m_appliedKind = m_scaleKind;
            m_appliedRoot = m_scaleRoot;
            m_runState = Idle;
            if (m_playReported == 1)
                reportPlay(0);
            if (m_sustain)
                send(0xB0, 64, 127);
            for (int k = 0; k < m_count; ++k) {
                uint8_t event[32];
                std::memcpy(event, m_entries[k].event, sizeof event);
                event[1] = static_cast<uint8_t>(correct(event[1]));
                X7MidiPart::midiEvent(event);
                // A key that is already up is held by the pedal alone, so its note-off, a note-on
                // with velocity 0, follows at once.
                if (m_entries[k].released && m_sustain)
                    send(0x90, event[1], 0);
            }
        }
    }
    if (m_latch != m_latchApplied) {
        m_latchApplied = m_latch;
        if (!m_latch) {
            // Runs backwards because remove() moves later entries down.
            for (int k = m_count - 1; k >= 0; --k)
                if (m_entries[k].released)
                    remove(k);
            if (m_count == 0 && m_runState != Idle) {
                m_runState = Stopping;
                if (m_soundingCount == 0)
                    m_countdown = 0;
            }
        }
    }
    int pos = 0;
    // Each pass either renders or reaches an event point that sets a positive countdown (or
    // stops); the bound only guards against a zero step length.
    for (int guard = 0; guard < 4 * frames + 8; ++guard) {
        // Renders up to the next event or the end of the block, whichever comes first; when Idle
        // there is no event to wait for.
        const int span = m_runState == Idle ? frames - pos : std::min(frames - pos, m_countdown);
        if (span > 0) {
            processChildren(outputs, span, flags, offset + pos);
            if (m_countdown > 0)
                m_countdown -= span;
            pos += span;
            if (pos >= frames)
                break;
            continue;
        }
        if (pos >= frames)
            break;
        const double beat = p0 + pos * (info ? info->beatsPerSample() : 0.0);
        if (info)
            info->setBeatPosition(beat);
        bool soundedNow = false;
        // An event point either ends the sounding notes or begins new ones, so a step's note-offs
        // go out before the next step plays.
        if (m_soundingCount > 0) {
            releaseSounding();
            m_appliedKind = m_scaleKind;
            m_appliedRoot = m_scaleRoot;
        } else if (m_runState == Running) {
            step();
            soundedNow = m_soundingCount > 0;
        }
        if (m_runState == Stopping) {
            m_runState = Idle;
            if (m_playReported == 1)
                reportPlay(0);
            if (m_countdown < 0)
                m_countdown = 0;
        } else if (!m_sync) {
            // Release and step are each half a step apart: 0.25 beats at 22050 samples per beat
            // gives 2756 samples.
            m_countdown = static_cast<int>(m_stepLength * 0.5 * (info ? info->samplesPerBeat() : 22050.0));
        } else {
            // Working from the beat position each time keeps rounding from adding up over the
            // steps.
            m_countdown = syncedCountdown(beat, soundedNow || m_soundingCount > 0);
        }
        if (m_countdown < 0)
            m_countdown = 0;
        if (m_countdown == 0 && m_runState == Idle)
            continue;
        if (m_countdown == 0)
            m_countdown = 1; // a zero-length step still moves on by a frame
    }
    // Idle rendering does not stop at the countdown, so a span can take it below zero.
    if (m_countdown < 0)
        m_countdown = 0;
    if (info)
        info->setBeatPosition(p0);
}
