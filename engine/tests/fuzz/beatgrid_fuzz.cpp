// Beat-grid blobs as a drive or a peer may hand them over, and everything that uses a grid
// once it is accepted.

#include "core/tests/fuzz/FuzzSupport.h"

#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/track/BeatAudioReader.h"
#include "engine/deck/track/SampleProviders.h"

#include <algorithm>

namespace {

// Claims every position is ready and playable and delivers silence, so the reader's beat and frame
// arithmetic runs without audio. The length is public because the fuzz target copies it from the
// grid.
class NullProvider : public BeatAudioReaderSampleProvider
{
public:
    void createPreBufferAt(int64_t, int) override {}
    bool isPreBufferedAt(int64_t, int) override { return true; }
    bool canPlayAt(int64_t) override { return true; }
    void readInterpolated(int valueCount, float* output, double) override
    {
        std::fill(output, output + valueCount, 0.0f);
    }
    double lengthInFrames() override { return length; }
    double sampleRate() override { return 44100.0; }
    int numChannels() override { return 2; }
    double length = 0.0;
};

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(BeatGrid::makeDefault()->serialize());
    seeds.add(BeatGrid::create(44100.0, 44100.0 * 180, 1000.0, true, 0.0)->serialize());
    auto offset = BeatGrid::create(48000.0, 48000.0 * 420, 300.0, true, 2400.0);
    seeds.add(offset->serialize());
    // The anchors agree with each other: 8 beats over 176400 frames are 22050 per beat, or 120 BPM
    // at 44100 Hz, and 10 beats over the next 263700 frames are 26370 per beat, about 100.3 BPM.
    BeatGrid changes({{0.0, 0, 8, 0}, {176400.0, 8, 10, 0}, {440100.0, 18, 0, 0}}, 44100.0, 600000.0);
    changes.sourceMarker = 2;
    seeds.add(changes.serialize());
    // Cut after the anchors and after the marker.
    const QByteArray blob = changes.serialize();
    // Dropping 9 bytes removes the one-byte marker and the 8 bytes after it; dropping 8 keeps the
    // marker.
    seeds.add(blob.left(blob.size() - 9));
    seeds.add(blob.left(blob.size() - 8));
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
    const QByteArray blob = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    vey::refptr<BeatGrid> grid = BeatGrid::deserialize(blob);
    if (!grid)
        return 0;
    // What is accepted reads back the same.
    vey::refptr<BeatGrid> again = BeatGrid::deserialize(grid->serialize());
    // Compares two serialized forms, not the input, since an accepted blob need not be written
    // back byte for byte.
    qm25fuzz::check(again && again->serialize() == grid->serialize(), "an accepted grid reads back");

    (void)grid->bpm();
    NullProvider provider;
    provider.length = grid->length;
    BeatAudioReader reader(&provider, false, grid);
    // Differs from the provider's 44100 Hz, so the reader has a rate conversion to work out.
    reader.setSampleRate(48000.0);
    const double last = reader.computePlayableRange();
    const double first = reader.firstBeat();
    (void)reader.beatCount();
    // The beats include both ends, the middle and one far past the end. Zero may lie outside the
    // playable range.
    for (double beat : {first, last, 0.0, (first + last) / 2, last + 64.0}) {
        reader.createPreBufferAt(0, beat);
        (void)reader.isPreBufferedAt(1, beat);
        (void)reader.canPlayAt(beat);
        (void)reader.isAtOrBeforeStart(beat);
        (void)reader.isAtOrPastEnd(beat);
        reader.jumpTo(beat);
        (void)reader.currentBeat();
    }

    // The edits of the beat-grid control.
    BeatAnchorCollection& anchors = grid->anchors;
    const double offset = grid->startOffset;
    for (double beat : {first, (first + last) / 2, last, last + 16.0})
        anchors.insertAnchor(beat, offset);
    // The ratios are applied one after another to the same anchors, so each change starts from the
    // result of the one before.
    for (double ratio : {0.5, 1.01, 2.0})
        BeatGridMutator::relativeTempoChange(anchors, ratio, grid->length, grid->sampleRate, 10, 500, offset);
    anchors.normalizeStart(offset);
    anchors.fitLastAnchor(grid->length, offset);
    (void)grid->bpm();
    return 0;
}
