#pragma once

// A foreign pattern file as the step sequencer's import reads it, for its tests and its fuzz
// target: a "Head" chunk, then the pattern chunk with pad blocks.

#include <cstdint>
#include <cstring>
#include <vector>

namespace PatchTest {

struct ForeignEvent
{
    float beat;
    int32_t velocity;
};

// Pad `pad` holds the given events (beats, velocity), `declared` events by its header.
inline std::vector<uint8_t> foreignFile(const std::vector<ForeignEvent>& events, int pad,
                                        uint32_t version = 1, uint32_t declared = 0xFFFFFFFFu,
                                        bool zeroChunkFirst = false, bool withPatternChunk = true)
{
    std::vector<uint8_t> out;
    auto bigWord = [&](uint32_t v) {
        out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    auto word = [&](uint32_t v) {
        const size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(&out[at], &v, 4);
    };
    bigWord(zeroChunkFirst ? 0 : 32);
    out.resize(20, 0);
    out.insert(out.end(), {'H', 'e', 'a', 'd'});
    out.resize(32, 0);
    const size_t start = out.size();
    bigWord(0); // patched below
    out.resize(start + 20, 0);
    const char* tag = withPatternChunk ? "Zedu" : "Else";
    out.insert(out.end(), tag, tag + 4);
    out.resize(start + 56, 0);
    word(0);
    word(version);
    for (int b = 0; b <= pad; ++b) {
        const size_t header = out.size();
        out.resize(header + 96, 0);
        const uint32_t n = b == pad ? (declared == 0xFFFFFFFFu ? uint32_t(events.size()) : declared) : 0;
        std::memcpy(&out[header + 12], &n, 4);
        if (b != pad)
            continue;
        for (const ForeignEvent& e : events) {
            const size_t at = out.size();
            out.resize(at + 64, 0);
            std::memcpy(&out[at], &e.beat, 4);
            std::memcpy(&out[at + 4], &e.velocity, 4);
        }
    }
    const uint32_t size = uint32_t(out.size() - start);
    out[start] = uint8_t(size >> 24);
    out[start + 1] = uint8_t(size >> 16);
    out[start + 2] = uint8_t(size >> 8);
    out[start + 3] = uint8_t(size);
    return out;
}

} // namespace PatchTest
