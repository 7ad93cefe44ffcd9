#pragma once

#include "core/refcount/Refcounted.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// One beat of the grid; between two anchors the beats are evenly spaced. The layout is
// also the stored one (little-endian), so it must stay 24 bytes.
struct BeatAnchor
{
    double samplePosition = 0.0;
    int64_t beatNumber = 0;
    uint32_t beatsToNext = 0;
    uint32_t padding = 0;
};
static_assert(sizeof(BeatAnchor) == 24, "stored anchors are 24 bytes");

// Rounds to the nearest integer when value lies within tolerance of it. Throws
// std::overflow_error when the rounded value leaves the signed 64-bit range.
double roundIfNearInteger(double value, double tolerance);
// A beat within rounding (2^-52 relative) of a whole beat is that beat. Never throws.
double snapToWholeBeat(double beat);

class BeatAnchorCollection
{
public:
    using Anchors = std::vector<BeatAnchor>;
    using const_iterator = Anchors::const_iterator;

    // Two anchors, (-1, -4, 4) and (1, 0, 0), in both lists.
    BeatAnchorCollection();
    virtual ~BeatAnchorCollection();
    BeatAnchorCollection(const BeatAnchorCollection&) = default;
    BeatAnchorCollection& operator=(const BeatAnchorCollection&) = default;

    // The anchor whose segment holds the value; conversions need two anchors at least.
    const_iterator getAnchorIteratorBeforeBeatPosition(double beat) const;
    const_iterator getAnchorIteratorBeforeSamplePosition(double position) const;

    double samplePositionOfBeat(double beat) const;
    // As samplePositionOfBeat, for the audio thread: a beat whose position lies outside the
    // 64-bit range comes back unrounded instead of throwing.
    double samplePositionOfBeatUnchecked(double beat) const noexcept;
    // samplePositionOfBeat of each of `count` beats, the segment found once for those it holds.
    void samplePositionsOfBeats(const double* beats, int count, double* positions) const noexcept;
    double beatAtSamplePosition(double position) const;

    bool insertAnchor(double beat, double startOffset);
    void setConstantTempo(double bpm, double length, double sampleRate, double startOffset);
    void alignToBar(double firstBeatPosition, double length, double startOffset);
    int64_t fitLastAnchor(double length, double startOffset);
    void normalizeStart(double position);

    Anchors anchors;
    Anchors referenceAnchors;

private:
    size_t indexBeforeBeat(double beat) const;
    size_t indexBeforeSample(double position) const;
};

struct BeatGridMutator
{
    static void relativeTempoChange(BeatAnchorCollection& grid, double ratio, double length,
                                    double sampleRate, double minimumBpm, double maximumBpm,
                                    double startOffset);
};

class BeatGrid : public vey::refcounted
{
public:
    // A grid of constant tempo (120 BPM unless given) laid over the track with its first bar at
    // firstBeatPosition.
    static vey::refptr<BeatGrid> create(double sampleRate, double length, double firstBeatPosition,
                                        bool valid, double startOffset, double bpm = 120.0);
    // The placeholder grid of a deck without track data: 22050 samples per beat.
    static vey::refptr<BeatGrid> makeDefault();
    // Null when the blob is refused (bad counts; fewer than two anchors; a sample rate,
    // length, start offset, anchor or beat number that is not a number or out of range; beat
    // numbers that do not follow beatsToNext; under a thousandth of a sample or over a minute
    // per beat); the reason is logged.
    static vey::refptr<BeatGrid> deserialize(const QByteArray& blob);

    BeatGrid();
    // A grid from an analysis: valid, sourceMarker 2.
    BeatGrid(const BeatAnchorCollection::Anchors& anchors, double sampleRate, double length);

    double bpm() const;
    QByteArray serialize() const;

    BeatAnchorCollection anchors;
    double sampleRate = 44100.0;
    double length = 0.0;
    bool valid = false;
    int8_t sourceMarker = 0;
    double startOffset = 0.0;
    bool hasStartOffset = false;
    // A locked grid keeps its beats: an analysis does not replace it. Not stored in the blob.
    bool locked = false;
};
