// Cue-marker objects of another DJ program, as any audio file's tags may carry them.

#include "core/tests/fuzz/FuzzSupport.h"

#include "library/import/ForeignMarkers.h"

#include <cstring>

namespace {

uint32_t floatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// The first byte picks the way the object is carried.
QByteArray seed(ForeignMarkersKind kind, const QByteArray& object)
{
    return QByteArray(1, char(kind)) + object;
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const QByteArray payload = foreignMarkers2Payload({{0, 1000, 0xCC0000, "Intro"}, {7, 5, 0, ""}},
                                                      {{4000, 1, 2000, 0x00FF00, "Roll"}});
    const QByteArray grid =
        foreignBeatGridBody({{{floatWord(0.25f), 32}}, floatWord(16.0f), floatWord(124.0f)});
    seeds.add(seed(ForeignMarkersKind::Markers2Frame, foreignMarkers2Frame(payload)));
    seeds.add(seed(ForeignMarkersKind::Markers2Wrapped,
                   foreignWrapped("A Markers2", foreignMarkers2Frame(payload))));
    seeds.add(seed(ForeignMarkersKind::Markers2Base64, payload.toBase64()));
    seeds.add(seed(ForeignMarkersKind::BeatGridFrame, grid));
    seeds.add(seed(ForeignMarkersKind::BeatGridWrapped, foreignWrapped("A BeatGrid", grid)));
    // The bare entries, read as the frame's decoded payload would be.
    seeds.add(QByteArray(1, char(5)) + payload.mid(2));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const int length = int(size - 1);
    const int way = data[0] % 6;
    if (way == 5) {
        const auto [cues, loops] = parseMarkers2Entries(bytes, bytes + length);
        // Every entry takes its name, length field and at least 12 bytes of data.
        qm25fuzz::check((cues.size() + loops.size()) * 16 <= length, "entries fit in the input");
        return 0;
    }
    ForeignMarkers markers;
    parseForeignMarkersTag(markers, ForeignMarkersKind(way), bytes, length);
    if (markers.beatGrid)
        qm25fuzz::check(uint64_t(markers.beatGrid->markers.size()) * 8 <= uint64_t(size),
                        "a grid fits in its body");
    return 0;
}
