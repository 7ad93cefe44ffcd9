/*
 * Assembles MIDI bytes in one fixed buffer and turns a list of slices into such a file. begin must
 * come first, since it lays down the header and resets the cursors. advance only accumulates time,
 * and the next event writes it as its delta. A track's length is known only at its end, so
 * newTrack and finish patch it in at m_trackStart - 4.
 */
#include "dsp/units/MidiFileWriter.h"

#include <cmath>
#include <cstring>

// The 32 bytes kept behind the capacity let an event started at the limit and the end marker still
// fit. A bufferSize below 32 gives a negative capacity, so nothing is written and finish returns
// null.
MidiFileWriter::MidiFileWriter(int bufferSize, int capacity)
    : m_buffer(static_cast<std::size_t>(bufferSize > 32 ? bufferSize : 32), 0),
      m_capacity(capacity < bufferSize - 32 ? capacity : bufferSize - 32)
{
}

void MidiFileWriter::put(uint8_t byte)
{
    if (m_length < static_cast<int>(m_buffer.size()))
        m_buffer[static_cast<std::size_t>(m_length++)] = byte;
}

void MidiFileWriter::putWord(int at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        m_buffer[static_cast<std::size_t>(at + i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void MidiFileWriter::begin(const char* trackName, const char* copyright)
{
    if (m_capacity < 0)
        return;
    std::memset(m_buffer.data(), 0, 32);
    // Bytes 8..13 hold format 0, one track and 0x01E0 = 480 ticks per quarter; the track length at
    // 18..21 stays zero until newTrack or finish fills it.
    static const uint8_t kHeader[22] = {'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                                        1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
    std::memcpy(m_buffer.data(), kHeader, sizeof kHeader);
    m_length = 22;
    m_trackStart = 22;
    m_tickFraction = 0.5;
    m_position = 0.0;
    m_ticksPerQuarter = 480.0;
    m_runningStatus = 0;
    m_pendingTicks = 0;
    meta(0x02, copyright);
    m_runningStatus = 0;
    meta(0x03, trackName);
}

void MidiFileWriter::meta(int type, const char* text)
{
    if (!text)
        return;
    const std::size_t n = std::strlen(text) > 255 ? 255 : std::strlen(text);
    if (m_length + static_cast<int>(n) + 8 > m_capacity)
        return;
    writeDeltaTime();
    put(0xFF);
    put(static_cast<uint8_t>(type));
    put(static_cast<uint8_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        put(static_cast<uint8_t>(text[i]));
}

void MidiFileWriter::writeDeltaTime()
{
    // Whole ticks are taken and the rest carries over, so rounding does not add up: from the
    // initial 0.5, three steps of 1/7 quarter (68.57 ticks) give 69, 68 and 69, together 206 for
    // an exact 205.7.
    if (m_tickFraction >= 1.0) {
        const double whole = std::floor(m_tickFraction);
        m_tickFraction -= whole;
        m_pendingTicks += static_cast<int>(whole);
    }
    uint32_t ticks = static_cast<uint32_t>(m_pendingTicks) & 0x0FFFFFFF;
    m_pendingTicks = 0;
    uint8_t groups[4];
    int n = 0;
    // Collects 7-bit groups lowest first; they are then written highest first with bit 7 set on
    // all but the last, so 480 ticks become 0x83 0x60.
    do {
        groups[n++] = static_cast<uint8_t>(ticks & 0x7F);
        ticks >>= 7;
    } while (ticks && n < 4);
    while (n > 1)
        put(static_cast<uint8_t>(groups[--n] | 0x80));
    put(groups[0]);
}

void MidiFileWriter::putStatus(int status)
{
    if (status != m_runningStatus) {
        put(static_cast<uint8_t>(status));
        m_runningStatus = status;
    }
}

void MidiFileWriter::channelMessage(int status, int data1, int data2)
{
    if (status < 0x80 || status > 0xEF || !room())
        return;
    writeDeltaTime();
    putStatus(status);
    put(static_cast<uint8_t>(data1 & 0x7F));
    const int kind = status & 0xF0;
    if (kind != 0xC0 && kind != 0xD0)
        put(static_cast<uint8_t>(data2 & 0x7F));
}

void MidiFileWriter::noteOn(int note, int velocity)
{
    channelMessage(0x90, note, velocity);
}

void MidiFileWriter::noteOff(int note)
{
    channelMessage(0x80, note, 0);
}

void MidiFileWriter::tempo(double bpm)
{
    if (!room() || !(bpm > 0.0))
        return;
    const uint32_t microseconds = static_cast<uint32_t>(60000000.0 / bpm);
    // A meta event ends running status, so the next channel message has to write its status byte
    // again.
    m_runningStatus = 0;
    writeDeltaTime();
    put(0xFF);
    put(0x51);
    put(0x03);
    put(static_cast<uint8_t>(microseconds >> 16));
    put(static_cast<uint8_t>(microseconds >> 8));
    put(static_cast<uint8_t>(microseconds));
}

void MidiFileWriter::newTrack(const char* trackName)
{
    if (!room())
        return;
    put(0x00);
    put(0xFF);
    put(0x2F);
    put(0x00);
    // The length counts from the first byte after the length field and includes the end marker
    // just written.
    putWord(m_trackStart - 4, static_cast<uint32_t>(m_length - m_trackStart));
    m_buffer[9] = 1;
    ++m_buffer[11];
    for (char c : {'M', 'T', 'r', 'k'})
        put(static_cast<uint8_t>(c));
    for (int i = 0; i < 4; ++i)
        put(0);
    m_trackStart = m_length;
    m_tickFraction = 0.5;
    m_position = 0.0;
    m_runningStatus = 0;
    m_pendingTicks = 0;
    meta(0x03, trackName);
}

void MidiFileWriter::advance(double quarters)
{
    m_position += quarters;
    m_tickFraction += quarters * m_ticksPerQuarter;
}

const uint8_t* MidiFileWriter::finish(int& size)
{
    size = 0;
    if (m_capacity < 0 || m_length <= 22)
        return nullptr;
    static const uint8_t kEnd[4] = {0x00, 0xFF, 0x2F, 0x00};
    // m_length stays put, so events added later overwrite this marker and finish can run again.
    std::memcpy(m_buffer.data() + m_length, kEnd, 4);
    putWord(m_trackStart - 4, static_cast<uint32_t>(m_length + 4 - m_trackStart));
    size = m_length + 4;
    return m_buffer.data();
}

// Expects slices in ascending start order, since time moves on by d - c. A sounding note ends
// where the next slice starts, even a muted or out-of-range one, because the note-off comes before
// the skip. The result points into the writer's buffer.
const uint8_t* exportSlices(MidiFileWriter& writer, const ExportSlice* slices, int count, double start,
                            double end, double bpm, const uint8_t* tags, int& size)
{
    writer.begin("SliceSequencer", nullptr);
    writer.tempo(bpm);
    writer.newTrack("SliceSequencer exported MIDI");
    double c = 0.0;
    int sounding = -1;
    for (int i = 0; i < count; ++i) {
        const ExportSlice& s = slices[i];
        const double d = s.start;
        if (d > 0.0 && sounding >= 0) {
            writer.advance(d - c);
            writer.noteOff(sounding);
            c = d;
            sounding = -1;
        }
        if ((s.flags & 1) || d >= end || d < start)
            continue;
        if (c < d)
            writer.advance(d - c);
        const int k = s.slice;
        // A note above 127 cannot be written: a data byte with bit 7 set breaks the file.
        const bool writable = k >= 0 && 48 + k <= 127;
        if (writable) {
            writer.channelMessage(0xB0, 119, tags && k < 208 ? tags[k] : 0);
            writer.noteOn(48 + k, static_cast<int>(s.level * 127.0f));
        }
        if (i == count - 1) {
            // The last note has no successor to end it, so it stops 0.01 quarter (4.8 ticks)
            // before the end.
            writer.advance(end - d - 0.01);
            if (writable)
                writer.noteOff(48 + k);
        } else {
            c = d;
            sounding = writable ? 48 + k : -1;
        }
    }
    return writer.finish(size);
}
