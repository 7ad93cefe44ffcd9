/*
 * Turns a standard MIDI file image into lists of timed events, one per track. parse() checks the
 * header and walks the track chunks, parseTrack() decodes each one, and mergeTracks() can then
 * fold them into a single list. Events and m_name point into m_image, so that buffer must neither
 * move nor be freed while they are in use. The constructor drops everything on an error, whereas
 * load() keeps the tracks read before it.
 */
#include "dsp/units/X7MidiFile.h"

#include "dsp/patch/X7File.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A variable-length quantity of at most four bytes; false past the end or when longer.
bool readVlq(const uint8_t* data, int end, int& at, uint32_t& value)
{
    // Each byte adds seven bits and a set top bit announces another: 0x81 0x48 gives 128 + 72 =
    // 200.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end)
            return false;
        const uint8_t b = data[at++];
        value = (value << 7) | (b & 0x7Fu);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

} // namespace

X7MidiFile::X7MidiFile(const uint8_t* image, int size)
{
    // More than 21 bytes leaves room for the 14-byte header chunk and one 8-byte track chunk
    // header.
    if (!image || size <= 21)
        return;
    // Room for the spare byte up front: the events point into this buffer, so it never moves.
    m_image.reserve(size_t(size) + 1);
    m_image.assign(image, image + size);
    if (!parse())
        clear();
}

void X7MidiFile::clear()
{
    m_image.clear();
    m_tracks.clear();
    m_texts.clear();
    m_format = m_division = 0;
    m_name = nullptr;
    m_tempo = m_timeSignature = 0.0f;
}

bool X7MidiFile::load(const char* path)
{
    clear();
    std::unique_ptr<X7File> file(path ? x7OpenFile(path, 0) : nullptr);
    if (!file)
        return false;
    const int64_t size = file->size();
    // The upper limit keeps the size in an int even with the spare byte added.
    if (size <= 21 || size > int64_t(std::numeric_limits<int>::max()) - 1)
        return false;
    // Reserving the extra byte first lets parse() append its terminator without moving the buffer.
    m_image.reserve(size_t(size) + 1);
    m_image.resize(size_t(size));
    if (file->read(m_image.data(), size) != size) {
        clear();
        return false;
    }
    // The result is ignored on purpose of salvage: a damaged file still loads if at least one
    // track was stored.
    parse();
    if (m_tracks.empty()) {
        clear();
        return false;
    }
    return true;
}

bool X7MidiFile::parse()
{
    const int size = int(m_image.size());
    const uint8_t* image = m_image.data();
    bool ok = size > 21 && be32(image) == 0x4D546864u /* MThd */;
    int tracks = 0;
    int at = 0;
    if (ok) {
        const uint32_t headerLength = be32(image + 4) & 0xFFFFu;
        m_format = image[9];
        tracks = image[11];
        if (tracks > MaxTracks)
            tracks = MaxTracks;
        // With the top bit set, the second byte counts ticks per frame and 15 frames make one time
        // unit: 40 ticks per frame give a division of 600.
        if (int8_t(image[12]) < 0)
            m_division = image[13] * 15;
        else
            m_division = (image[12] << 8) | image[13];
        // A division of 0 would make every event time infinite or undefined in parseTrack().
        ok = m_division != 0 && headerLength >= 6 && headerLength <= uint32_t(size - 8);
        at = 8 + int(headerLength);
    }
    while (ok && trackCount() < tracks) {
        if (at > size - 8 || be32(image + at) != 0x4D54726Bu /* MTrk */) {
            ok = false;
            break;
        }
        // All 32 bits: a set top byte is damage, not a length to ignore.
        const uint32_t length = be32(image + at + 4);
        at += 8;
        if (length > uint32_t(size - at)) {
            ok = false;
            break;
        }
        ok = parseTrack(at, int(length));
        // The next chunk is found from the stored length, even if the track's end event came
        // earlier.
        at += int(length);
    }
    // Texts end in place; the spare byte behind the image takes the last terminator.
    m_image.push_back(0);
    // Waits until all tracks are decoded, because a terminator can overwrite the next event's
    // delta time or the next chunk's header.
    for (const auto& t : m_texts)
        m_image[size_t(t.first + t.second)] = 0;
    return ok;
}

bool X7MidiFile::parseTrack(int start, int size)
{
    uint8_t* data = m_image.data();
    const int end = start + size;
    std::vector<X7MidiFileEvent> events;
    events.reserve(32);
    uint64_t ticks = 0;
    uint8_t running = 0;
    int at = start;
    bool ended = false;
    bool ok = true;
    // Times are in quarter notes for an ordinary division: at 480, tick 720 becomes 1.5.
    const double perTick = 1.0 / double(m_division);
    while (at < end && !ended) {
        uint32_t delta;
        if (!readVlq(data, end, at, delta) || at >= end) {
            ok = false;
            break;
        }
        ticks += delta;
        X7MidiFileEvent e{double(ticks) * perTick, 0, 0, 0, 0};
        uint8_t status = data[at];
        // A byte below 0x80 is not consumed here: it is already the first data byte of a message
        // that repeats the running status.
        if (status >= 0x80)
            ++at;
        else if (running)
            status = running;
        else {
            ok = false;
            break;
        }
        if (status == 0xFF) {
            uint32_t length;
            if (at >= end) {
                ok = false;
                break;
            }
            // The meta type takes the place of the status, so only MetaFlag in extra tells it from
            // a channel message.
            e.status = data[at++];
            e.extra = MetaFlag;
            if (!readVlq(data, end, at, length) || length > uint32_t(end - at)) {
                ok = false;
                break;
            }
            e.data = data + at;
            e.length = int32_t(length);
            if (e.status == 0x00 && length >= 2)
                e.data1 = data[at + 1];
            else if ((e.status == 0x20 || e.status == 0x21) && length >= 1)
                e.data1 = data[at];
            else if (e.status >= 0x01 && e.status <= 0x07) {
                // Stored as offset and length, for parse() to terminate once decoding is over.
                m_texts.push_back({at, int(length)});
                if (e.status == 0x03 && !m_name)
                    m_name = reinterpret_cast<const char*>(data + at);
            } else if (e.status == 0x51 && length >= 3) {
                const uint32_t micros =
                    (uint32_t(data[at]) << 16) | (uint32_t(data[at + 1]) << 8) | data[at + 2];
                // The first non-zero tempo sets m_tempo: 500000 microseconds per quarter note give
                // 120 beats per minute.
                if (m_tempo == 0.0f && micros > 0)
                    m_tempo = 60000000.0f / float(micros);
                e.value = m_tempo;
            } else if (e.status == 0x58 && length >= 2) {
                if (m_timeSignature == 0.0f) {
                    const int power = data[at + 1];
                    // The length of a bar in quarter notes: 6/8 is stored as 6 and power 3, giving
                    // 6 * 4 / 8 = 3. The check on power keeps the shift within range.
                    m_timeSignature = power >= 32 ? std::numeric_limits<float>::infinity()
                                                  : float(data[at]) * 4.0f / float(uint64_t(1) << power);
                }
                e.value = m_timeSignature;
            }
            at += int(length);
            ended = e.status == 0x2F;
            // Running status does not carry across a meta event, so the next event needs its own
            // status byte.
            running = 0;
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t length;
            if (!readVlq(data, end, at, length) || length > uint32_t(end - at)) {
                ok = false;
                break;
            }
            // The byte before the data (the last length byte, inside the chunk) becomes the
            // message's 0xF0, so the event holds a complete system-exclusive message.
            data[at - 1] = 0xF0;
            e.status = 0xF0;
            e.data = data + at - 1;
            // One more than the stored length, for the 0xF0 in front.
            e.length = int32_t(length) + 1;
            at += int(length);
            running = 0;
        } else if (status > 0xF0) {
            ok = false;
            break;
        } else {
            running = status;
            e.status = status;
            const int kind = status & 0xF0;
            // Program change and channel pressure carry one data byte, the other channel messages
            // two.
            const int bytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            if (at + bytes > end) {
                ok = false;
                break;
            }
            e.data1 = data[at++] & 0x7F;
            if (bytes == 2)
                e.data2 = data[at++] & 0x7F;
        }
        events.push_back(e);
    }
    // A track that breaks off after some events is still stored below, while the false result
    // stops parse() from reading further tracks.
    if (!ok && events.empty())
        return false;
    // Adds the missing end event at the last tick reached, so every stored track closes with one.
    if (!ended)
        events.push_back({double(ticks) * perTick, 0x2F, 0, 0, MetaFlag});
    m_tracks.push_back(std::move(events));
    return ok;
}

void X7MidiFile::mergeTracks()
{
    if (m_tracks.size() < 2)
        return;
    std::size_t total = 0;
    for (const auto& t : m_tracks)
        total += t.size();
    std::vector<X7MidiFileEvent> merged;
    merged.reserve(total);
    std::vector<std::size_t> next(m_tracks.size(), 0);
    // The single end event of the merged list; its time grows to the latest end found in the
    // tracks.
    X7MidiFileEvent last = {0.0, 0x2F, 0, 0, MetaFlag};
    for (;;) {
        int best = -1;
        for (std::size_t t = 0; t < m_tracks.size(); ++t) {
            const auto& track = m_tracks[t];
            // Steps over the tracks' own end events, which would otherwise land in the middle of
            // the merged list.
            while (next[t] < track.size() && track[next[t]].status == 0x2F &&
                   track[next[t]].extra == MetaFlag) {
                if (track[next[t]].time > last.time)
                    last.time = track[next[t]].time;
                ++next[t];
            }
            // The strict comparison lets the lower track go first at equal times, and the order
            // within a track is kept.
            if (next[t] < track.size() &&
                (best < 0 || track[next[t]].time < m_tracks[std::size_t(best)][next[std::size_t(best)]].time))
                best = static_cast<int>(t);
        }
        if (best < 0)
            break;
        merged.push_back(m_tracks[std::size_t(best)][next[std::size_t(best)]++]);
    }
    if (!merged.empty() && merged.back().time > last.time)
        last.time = merged.back().time;
    merged.push_back(last);
    // The merged copies stay usable, as their data pointers lead into m_image and not into the old
    // lists.
    m_tracks.clear();
    m_tracks.push_back(std::move(merged));
}
