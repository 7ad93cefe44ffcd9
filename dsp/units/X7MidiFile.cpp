#include "X7MidiFile.h"

namespace {

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A variable-length quantity of at most four bytes; false past the end or when longer.
bool readVlq(const uint8_t* data, int size, int& at, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= size)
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
    if (!image || size <= 21 || be32(image) != 0x4D546864u /* MThd */)
        return;
    const uint32_t headerLength = be32(image + 4);
    if (headerLength < 6 || headerLength > uint32_t(size) - 8)
        return;
    const int tracks = (image[10] << 8) | image[11];
    const int division = (image[12] << 8) | image[13];
    // Time-code divisions have no beats to place events on.
    if (division == 0 || (division & 0x8000))
        return;
    int at = 8 + static_cast<int>(headerLength);
    while (at + 8 <= size && trackCount() < tracks && trackCount() < MaxTracks) {
        const uint32_t id = be32(image + at);
        const uint32_t length = be32(image + at + 4);
        at += 8;
        if (length > uint32_t(size - at))
            break;
        if (id == 0x4D54726Bu /* MTrk */ && !parseTrack(image + at, static_cast<int>(length), division))
            break;
        at += static_cast<int>(length);
    }
}

bool X7MidiFile::parseTrack(const uint8_t* data, int size, double division)
{
    std::vector<X7MidiFileEvent> events;
    uint64_t ticks = 0;
    uint8_t running = 0;
    int at = 0;
    bool ended = false;
    while (at < size && !ended) {
        uint32_t delta;
        if (!readVlq(data, size, at, delta) || at >= size)
            return false;
        ticks += delta;
        X7MidiFileEvent e = {static_cast<double>(ticks) / division, 0, 0, 0, 0};
        uint8_t status = data[at];
        if (status >= 0x80)
            ++at;
        else if (running)
            status = running;
        else
            return false;
        if (status == 0xFF) {
            if (at >= size)
                return false;
            e.status = data[at++];
            e.extra = MetaFlag;
            uint32_t length;
            if (!readVlq(data, size, at, length) || length > uint32_t(size - at))
                return false;
            at += static_cast<int>(length);
            ended = e.status == 0x2F;
            running = 0;
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t length;
            if (!readVlq(data, size, at, length) || length > uint32_t(size - at))
                return false;
            at += static_cast<int>(length);
            running = 0;
            continue;
        } else if (status >= 0xF0) {
            return false;
        } else {
            running = status;
            e.status = status;
            const int kind = status & 0xF0;
            const int bytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            if (at + bytes > size)
                return false;
            e.data1 = data[at++] & 0x7F;
            if (bytes == 2)
                e.data2 = data[at++] & 0x7F;
        }
        events.push_back(e);
    }
    if (!ended)
        events.push_back({static_cast<double>(ticks) / division, 0x2F, 0, 0, MetaFlag});
    m_tracks.push_back(std::move(events));
    return true;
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
    X7MidiFileEvent last = {0.0, 0x2F, 0, 0, MetaFlag};
    for (;;) {
        int best = -1;
        for (std::size_t t = 0; t < m_tracks.size(); ++t) {
            const auto& track = m_tracks[t];
            while (next[t] < track.size() && track[next[t]].status == 0x2F &&
                   track[next[t]].extra == MetaFlag) {
                if (track[next[t]].time > last.time)
                    last.time = track[next[t]].time;
                ++next[t];
            }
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
    m_tracks.clear();
    m_tracks.push_back(std::move(merged));
}
