// Quick-cue and loop blobs as a drive or another program's library may hold them.

#include "core/tests/fuzz/FuzzSupport.h"

#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"

#include <stdexcept>

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    CueData cues;
    seeds.add(cues.serialize());
    // 300 bytes is more than a one-byte length could count, which stops at 255.
    cues.setQuickCueName(1, QByteArray(300, 'n'));
    cues.setQuickCuePosition(1, 4410.0);
    seeds.add(cues.serialize());
    LoopData loops;
    std::vector<uint8_t> blob = loopDataToRecords(loops);
    seeds.add(QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size())));
    loops.setLoopRegion(3, 10.0, 20.0, true);
    loops.setName(3, "verse");
    blob = loopDataToRecords(loops);
    seeds.add(QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size())));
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
    // Wraps the fuzzer's buffer without copying, so it must not outlive this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    CueData cues;
    try {
        // A std::length_error is the accepted way to refuse a blob. Another exception type would
        // escape and end the run as a finding. The loops have a try block of their own, so they
        // get the same bytes even when the cues refuse them.
        cues.deserialize(bytes);
        // What was accepted writes back to a blob that reads the same.
        CueData again;
        again.deserialize(cues.serialize());
        qm25fuzz::check(again.serialize() == cues.serialize(), "a quick-cue blob round-trips");
    } catch (const std::length_error&) {
    }
    LoopData loops;
    try {
        loops.deserialize(std::vector<uint8_t>(data, data + size));
        // The number of regions is fixed, however few the blob describes, so the loop below can
        // ask for indices 0 to 7 without a further test.
        qm25fuzz::check(loops.count() == 8, "eight loop regions");
        for (uint i = 0; i < 8; ++i)
            qm25fuzz::check(loops.loopRegion(i) != nullptr && !loops.isLoopLocked(i),
                            "regions read back unlocked");
    } catch (const std::length_error&) {
    }
    return 0;
}
