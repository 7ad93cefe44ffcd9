/*
 * Maps beats to sample positions and back over a grid of anchors, each holding a position, a beat
 * number and the count of beats to the next anchor. Lookups find the segment by binary search and
 * interpolate in it, or extend the first or last segment beyond the ends, so a grid needs at least
 * two anchors in rising order. Edits work out new counts and numbers in double or on copies and
 * check them before writing, since a beat number must equal the one before it plus that anchor's
 * beatsToNext. After an edit the first anchor is brought to within a bar before the start offset
 * and the last one to just past the end of the track. Grids are stored as a big-endian header with
 * little-endian anchors, and reading one back checks its layout and values before it is handed
 * out.
 */
#include "engine/audiofile/BeatGrid.h"

#include "core/util/LoggingCategories.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr double Epsilon52 = 2.220446049250313e-16; // 2^-52
constexpr double Epsilon51 = 4.440892098500626e-16; // 2^-51

// Allows for the rounding left by an interpolation, in proportion to the value: about 2.2e-10 at a
// million. The added 1 keeps the tolerance above zero for values near 0.
double nearIntegerTolerance(double v)
{
    return (std::fabs(v) + 1.0) * Epsilon52;
}

// Edits that would need a beat count or a beat number outside these ranges leave the grid as
// it is: the casts and sums below are then always defined.
bool isBeatCount(double n)
{
    // NaN fails both comparisons and so is refused along with counts out of range.
    return n >= 1.0 && n <= double(std::numeric_limits<uint32_t>::max());
}

bool isBeatShift(double n)
{
    return n >= -4294967296.0 && n <= 4294967296.0;
}

// The audio thread's form of roundIfNearInteger: inlined, no libm call and no throw. Past 2^52
// every double is whole already; non-finite values pass through.
inline double snapNearInteger(double p) noexcept
{
    // Written as a negated comparison so that NaN takes this exit too and never reaches the
    // integer cast below, which would be undefined for it.
    if (!(std::fabs(p) < 4503599627370496.0))
        return p;
    // Adding half and truncating rounds halves away from zero, as std::round does: -2.5 gives -3.
    // A value just below 0.5 may come out as 1 here, but the distance check then returns it
    // unchanged.
    const double r = double(int64_t(p + (p < 0.0 ? -0.5 : 0.5)));
    return std::fabs(p - r) <= nearIntegerTolerance(p) ? r : p;
}

// On overflow the builtin still stores the wrapped sum, so beat is changed even when this returns
// false. Callers pass a copy and write it back only on success.
bool addBeats(int64_t& beat, int64_t delta)
{
    return !__builtin_add_overflow(beat, delta, &beat);
}

} // namespace

// Snaps a value to the nearest whole number within the tolerance and returns it unchanged
// otherwise. Infinities and results outside the int64_t range throw; NaN passes through, because
// its comparisons are all false.
double roundIfNearInteger(double value, double tolerance)
{
    const double r = std::round(value);
    // 2^63 itself is already out of range.
    if (std::isinf(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        throw std::overflow_error("roundIfNearInteger: value out of the 64-bit range");
    return std::fabs(value - r) <= tolerance ? r : value;
}

// The tolerance is relative to the whole beat. Next to 8 it is 8 * 2^-52, exactly one step of a
// double, so the neighbouring value above still snaps. Around beat 0 it is zero, so a tiny
// remainder such as 1e-17 stays as it is.
double snapToWholeBeat(double beat)
{
    const double whole = std::round(beat);
    return std::fabs(beat - whole) <= std::fabs(whole) * 2.220446049250313e-16 ? whole : beat;
}

// Starts with a usable grid of four beats over two samples, so lookups have their two anchors
// before a real grid is laid. referenceAnchors is copied from anchors, which must therefore be
// declared before it.
BeatAnchorCollection::BeatAnchorCollection()
    : anchors{{-1.0, -4, 4, 0}, {1.0, 0, 0, 0}}, referenceAnchors(anchors)
{
}

BeatAnchorCollection::~BeatAnchorCollection() = default;

// Gives the start of the segment to interpolate in. With two or more anchors the result is at most
// n - 2, so callers may read the anchor after it. A beat exactly on an inner anchor belongs to the
// segment that starts there: with anchors at beats -4, 0 and 16, beat 0 gives 1, and so do 16 and
// 20.
size_t BeatAnchorCollection::indexBeforeBeat(double beat) const
{
    const size_t n = anchors.size();
    if (n < 2 || beat <= double(anchors.front().beatNumber))
        return 0;
    // At the last anchor the segment before it still applies: the last one has no next.
    if (beat >= double(anchors.back().beatNumber))
        return n - 2;
    size_t lo = 0, hi = n - 1; // anchors[lo] <= beat < anchors[hi]
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (double(anchors[mid].beatNumber) <= beat)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The same search by position, with the same choice at the ends and on inner anchors. It relies on
// positions rising from anchor to anchor.
size_t BeatAnchorCollection::indexBeforeSample(double position) const
{
    const size_t n = anchors.size();
    if (n < 2 || position <= anchors.front().samplePosition)
        return 0;
    if (position >= anchors.back().samplePosition)
        return n - 2;
    size_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (anchors[mid].samplePosition <= position)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// With at least two anchors the iterator never points at the last one, so the anchor after it can
// be read as well.
BeatAnchorCollection::const_iterator
BeatAnchorCollection::getAnchorIteratorBeforeBeatPosition(double beat) const
{
    return anchors.begin() + indexBeforeBeat(beat);
}

BeatAnchorCollection::const_iterator
BeatAnchorCollection::getAnchorIteratorBeforeSamplePosition(double position) const
{
    return anchors.begin() + indexBeforeSample(position);
}

// Goes from the anchor before the beat by the segment's samples per beat. In the default grid,
// beat -2 gives -1 + 2 * 2 / 4 = 0, and beat 4, past the last anchor, gives 3. Throws when the
// result does not fit 64 bits.
double BeatAnchorCollection::samplePositionOfBeat(double beat) const
{
    const size_t i = indexBeforeBeat(beat);
    const BeatAnchor& a = anchors[i];
    const BeatAnchor& next = anchors[i + 1];
    const double p = a.samplePosition +
                     (beat - double(a.beatNumber)) * (next.samplePosition - a.samplePosition) / a.beatsToNext;
    return roundIfNearInteger(p, nearIntegerTolerance(p));
}

// The same formula as samplePositionOfBeat, ending in snapNearInteger: a throw from a noexcept
// function would end the program. Out-of-range results are returned as they are.
double BeatAnchorCollection::samplePositionOfBeatUnchecked(double beat) const noexcept
{
    const size_t i = indexBeforeBeat(beat);
    const BeatAnchor& a = anchors[i];
    const BeatAnchor& next = anchors[i + 1];
    const double p = a.samplePosition +
                     (beat - double(a.beatNumber)) * (next.samplePosition - a.samplePosition) / a.beatsToNext;
    return snapNearInteger(p);
}

// Gives the positions samplePositionOfBeatUnchecked would, but keeps the segment from one beat to
// the next, so that a run of close beats needs few searches. The arrays must hold count values
// each.
void BeatAnchorCollection::samplePositionsOfBeats(const double* beats, int count,
                                                  double* positions) const noexcept
{
    const size_t n = anchors.size();
    size_t i = 0;
    // Until the first search has run, i is no segment that was found for a beat. After that it may
    // be reused, but only for beats strictly between the first and last anchors; the ends go back
    // to indexBeforeBeat and its special cases.
    bool known = false;
    for (int k = 0; k < count; ++k) {
        const double beat = beats[k];
        // A deck at rest asks for one beat over and over.
        if (k > 0 && beat == beats[k - 1]) {
            positions[k] = positions[k - 1];
            continue;
        }
        // The segment of the previous beat when it holds this one as indexBeforeBeat would find it.
        if (!(known && n >= 2 && beat > double(anchors.front().beatNumber) &&
              beat < double(anchors.back().beatNumber) && double(anchors[i].beatNumber) <= beat &&
              beat < double(anchors[i + 1].beatNumber))) {
            i = indexBeforeBeat(beat);
            known = true;
        }
        const BeatAnchor& a = anchors[i];
        const BeatAnchor& next = anchors[i + 1];
        const double p = a.samplePosition + (beat - double(a.beatNumber)) *
                                                (next.samplePosition - a.samplePosition) / a.beatsToNext;
        positions[k] = snapNearInteger(p);
    }
}

// The inverse of samplePositionOfBeat: the distance from the anchor divided by the samples per
// beat, plus the anchor's number. In the default grid position 0 gives 1 / 0.5 - 4 = -2. It also
// throws when the beat does not fit 64 bits.
double BeatAnchorCollection::beatAtSamplePosition(double x) const
{
    const size_t i = indexBeforeSample(x);
    const BeatAnchor& a = anchors[i];
    const BeatAnchor& next = anchors[i + 1];
    const double b = (x - a.samplePosition) / ((next.samplePosition - a.samplePosition) / a.beatsToNext) +
                     double(a.beatNumber);
    return roundIfNearInteger(b, nearIntegerTolerance(b));
}

// Splits a segment at a beat without moving the beats around it: beat 4 in a segment from beat 0
// with 16 beats leaves 4 before the new anchor and 12 after it. Refuses negative positions and
// beats that already have an anchor. The position comes from the beat as given and the number from
// its rounded distance, so the two agree only for a whole beat.
bool BeatAnchorCollection::insertAnchor(double beat, double startOffset)
{
    const double s = samplePositionOfBeat(beat);
    if (s < 0.0)
        return false;
    const size_t i = indexBeforeBeat(beat);
    BeatAnchor& a = anchors[i];
    // Only strictly inside a segment: before the first or past the last anchor the new one
    // would break the order of the grid.
    const double steps = std::round(beat - double(a.beatNumber));
    if (!(steps >= 1.0 && steps < double(a.beatsToNext)))
        return false;
    const auto d = static_cast<uint32_t>(steps);
    const int64_t number = a.beatNumber + d;
    const BeatAnchor inserted{s, number, a.beatsToNext - d, 0};
    // Has to happen before the insert, which may reallocate the vector and leave the reference a
    // dangling.
    a.beatsToNext = d;
    anchors.insert(anchors.begin() + i + 1, inserted);
    normalizeStart(startOffset);
    return true;
}

// Moves the first anchor by whole bars until it lies less than a bar, or exactly one bar, before
// x. It keeps its own number, so the numbers of the later anchors change by the beats added or
// removed. With bars of 88200 samples, x = 0 and the first anchor at 44100, d is 0.5 and g is 1:
// the anchor goes to -44100 and later numbers rise by 4. An anchor already a bar before x gives g
// = 0 and stays.
void BeatAnchorCollection::normalizeStart(double x)
{
    BeatAnchor& f = anchors[0];
    const double bar = 4.0 * (anchors[1].samplePosition - f.samplePosition) / f.beatsToNext;
    const double d = (f.samplePosition - x) / bar;
    const double r = std::round(d);
    double g;
    double shift;
    // When the anchor is a whole number of bars from x, up to rounding, it is put exactly at x -
    // bar. The shift is the small remainder, which the later anchors take over too so that the
    // spacing is kept.
    if (std::fabs(d - r) <= (std::fabs(d) + 1.0) * Epsilon51) {
        g = r + 1.0;
        shift = r * bar - f.samplePosition + x;
    } else {
        // Otherwise rounding down and adding one lands the anchor strictly between x - bar and x.
        // A negative g takes bars away from the first segment.
        g = std::floor(d) + 1.0;
        shift = 0.0;
    }
    // A start past the second anchor would leave the first segment without beats.
    if (!isBeatShift(4.0 * g) || !isBeatCount(double(f.beatsToNext) + 4.0 * g))
        return;
    const auto beats = static_cast<int64_t>(4.0 * g);
    // Tries all the new numbers before any is written, so an overflow at a later anchor cannot
    // leave the grid half renumbered.
    for (size_t i = 1; i < anchors.size(); ++i) {
        int64_t number = anchors[i].beatNumber;
        if (!addBeats(number, beats))
            return;
    }
    f.samplePosition = f.samplePosition - g * bar + shift;
    f.beatsToNext = static_cast<uint32_t>(int64_t(f.beatsToNext) + beats);
    for (size_t i = 1; i < anchors.size(); ++i) {
        anchors[i].samplePosition += shift;
        anchors[i].beatNumber += beats;
    }
}

// Moves the last anchor by whole beats to the first beat at or after length + startOffset, keeping
// the tempo of the last segment. With 22050 samples a beat, an end at 100000 and the anchor at
// 154350, it goes back 2 beats to 110250. Returns the beats taken off, negative when beats were
// added, and 0 when nothing changed.
int64_t BeatAnchorCollection::fitLastAnchor(double length, double startOffset)
{
    BeatAnchor& last = anchors[anchors.size() - 1];
    BeatAnchor& before = anchors[anchors.size() - 2];
    const double spb = (last.samplePosition - before.samplePosition) / before.beatsToNext;
    const double moved = std::floor((last.samplePosition - length - startOffset) / spb);
    // An end before the anchor ahead of the last one leaves the grid as it is.
    int64_t number = last.beatNumber;
    if (!isBeatShift(moved) || !isBeatCount(double(before.beatsToNext) - moved) ||
        !addBeats(number, -static_cast<int64_t>(moved)))
        return 0;
    const auto k = static_cast<int64_t>(moved);
    last.samplePosition -= double(k) * spb;
    before.beatsToNext = static_cast<uint32_t>(int64_t(before.beatsToNext) - k);
    last.beatNumber = number;
    return k;
}

// Lays one tempo over the grid, keeping beat 0 where it was. It writes only the first and last
// anchors, so it is meant for a grid of two. At 120 BPM and 44100 Hz a beat is 22050 samples.
void BeatAnchorCollection::setConstantTempo(double bpm, double length, double sampleRate, double startOffset)
{
    // Has to be read before the anchors are overwritten, as it depends on the old grid.
    const double z = samplePositionOfBeat(0.0);
    const double spb = 60.0 / bpm * sampleRate;
    BeatAnchor& f = anchors.front();
    BeatAnchor& last = anchors.back();
    // A first count that only needs to reach about the end of the track; fitLastAnchor below
    // settles it.
    const double beats = std::trunc((length - f.samplePosition + startOffset) / spb) + 1.0;
    if (!isBeatCount(beats))
        return;
    const auto n = static_cast<uint32_t>(beats);
    // The grid is laid anew around beat 0, its first anchor a bar before it. An analysed grid
    // numbers its first anchor from the first beat: keeping that number would put beat 0, and
    // the cue with it, a bar early.
    f.samplePosition = z - 4.0 * spb;
    f.beatNumber = -4;
    f.beatsToNext = n;
    last.beatNumber = f.beatNumber + n;
    last.samplePosition = f.samplePosition + n * spb;
    normalizeStart(startOffset);
    fitLastAnchor(length, startOffset);
}

// Slides a grid of two anchors, at the same tempo, so that a bar line falls on firstBeatPosition.
// With bars of 88200, a start offset of 0 and the first beat at 100000, m is 11800 and the first
// anchor goes to -76400; two bars later is 100000 again. A first beat at or past the end of the
// track changes nothing.
void BeatAnchorCollection::alignToBar(double firstBeatPosition, double length, double startOffset)
{
    if (firstBeatPosition >= length)
        return;
    const double bar = 4.0 * (anchors[1].samplePosition - anchors[0].samplePosition) / anchors[0].beatsToNext;
    const double m = std::fmod(firstBeatPosition - startOffset, bar);
    // fmod takes the sign of its first argument. Subtracting a bar from results of zero or more
    // puts e before startOffset, by one bar at most.
    const double e = startOffset + (m >= 0.0 ? m - bar : m);
    if (!(length > e + bar))
        return;
    // Both anchors move by the same distance, which keeps the tempo; the last one then has to be
    // fitted to the end again.
    const double delta = e - anchors.front().samplePosition;
    anchors.front().samplePosition = e;
    anchors.back().samplePosition += delta;
    fitLastAnchor(length, startOffset);
}

// Multiplies the tempo of the last segment by ratio and leaves the segments before it alone. For
// 16 beats over 352800 samples at 44100 Hz, 120 BPM, a ratio of 1.05 gives 126 BPM and 21000
// samples a beat. A tempo outside the limits, or one that is not a number, leaves the grid as it
// is.
void BeatGridMutator::relativeTempoChange(BeatAnchorCollection& grid, double ratio, double length,
                                          double sampleRate, double minimumBpm, double maximumBpm,
                                          double startOffset)
{
    auto& a = grid.anchors;
    if (a.size() < 2) {
        qCWarning(lcEngine) << "BeatGridMutator::relativeTempoChange BeatGrid invalid.";
        return;
    }
    BeatAnchor& p = a[a.size() - 2];
    BeatAnchor& l = a[a.size() - 1];
    const double beats = double(l.beatNumber) - double(p.beatNumber);
    const double span = l.samplePosition - p.samplePosition;
    const double newBpm = beats * ratio * sampleRate * 60.0 / span;
    if (!(newBpm >= minimumBpm && newBpm <= maximumBpm))
        return;
    const double spb = span / beats / ratio;
    const double count = std::trunc((length - p.samplePosition) / spb) + 1.0;
    if (!isBeatCount(count))
        return;
    const auto n = static_cast<uint32_t>(count);
    if (a.size() > 2) {
        int64_t number = p.beatNumber;
        if (!addBeats(number, n))
            return;
        // With more than two anchors the segment's first anchor stays, since the segment before it
        // ends there; only the end of the last segment is worked out again.
        p.beatsToNext = n;
        l.beatNumber = number;
        l.samplePosition = p.samplePosition + n * spb;
    } else {
        // With a single segment beat 0 is the fixed point instead. Its position must be taken from
        // the old p and span before p is replaced; the first anchor then goes a bar before it.
        const double z = p.samplePosition - double(p.beatNumber) * (span / beats);
        p = BeatAnchor{z - 4.0 * spb, -4, n, 0};
        l = BeatAnchor{p.samplePosition + n * spb, int64_t(n) - 4, 0, 0};
        grid.normalizeStart(startOffset);
    }
    grid.fitLastAnchor(length, startOffset);
}

BeatGrid::BeatGrid() = default;

// Takes the list unchecked as both the current and the reference anchors. It must meet the rules
// anchorsFault tests, as the lookups depend on them.
BeatGrid::BeatGrid(const BeatAnchorCollection::Anchors& list, double rate, double len)
    : sampleRate(rate), length(len), valid(true), sourceMarker(2), startOffset(0.0), hasStartOffset(true)
{
    anchors.anchors = list;
    anchors.referenceAnchors = list;
}

vey::refptr<BeatGrid> BeatGrid::create(double rate, double len, double firstBeatPosition, bool isValid,
                                       double offset, double bpm)
{
    auto grid = vey::makeRefcounted<BeatGrid>();
    grid->sampleRate = rate;
    grid->length = len;
    grid->valid = isValid;
    grid->sourceMarker = 0;
    grid->startOffset = offset;
    grid->hasStartOffset = true;
    // The tempo comes first, as alignToBar takes the length of a bar from the anchors. The
    // reference list is copied last, so a new grid starts with both lists equal.
    grid->anchors.setConstantTempo(bpm, len, rate, offset);
    grid->anchors.alignToBar(firstBeatPosition, len, offset);
    grid->anchors.referenceAnchors = grid->anchors.anchors;
    return grid;
}

// A placeholder marked as not valid. Its length is a tenth of a frame and not zero, which
// headerFault would refuse.
vey::refptr<BeatGrid> BeatGrid::makeDefault()
{
    return create(44100.0, 0.1, 0.0, false, 0.0);
}

// The average over the whole grid, from its first to its last anchor; segments of different tempo
// are not told apart. 16 beats over 352800 samples at 44100 Hz give 120.
double BeatGrid::bpm() const
{
    const BeatAnchor& first = anchors.anchors.front();
    const BeatAnchor& last = anchors.anchors.back();
    return (double(last.beatNumber) - double(first.beatNumber)) /
           (last.samplePosition - first.samplePosition) * sampleRate * 60.0;
}

namespace {

// Writes 24 bytes an anchor: position, beat number, beatsToNext and four bytes left at zero. The
// anchor's fourth value is not stored.
void appendAnchors(QByteArray& out, const BeatAnchorCollection::Anchors& list)
{
    for (const BeatAnchor& a : list) {
        char bytes[24] = {};
        qToLittleEndian(a.samplePosition, bytes);
        qToLittleEndian(static_cast<qint64>(a.beatNumber), bytes + 8);
        qToLittleEndian(static_cast<quint32>(a.beatsToNext), bytes + 16);
        out.append(bytes, sizeof bytes);
    }
}

// The type of the argument picks between the two overloads, so serialize casts its counts to
// qint64; a size_t would be ambiguous.
void appendBig(QByteArray& out, qint64 v)
{
    char bytes[8];
    qToBigEndian(v, bytes);
    out.append(bytes, 8);
}

void appendBig(QByteArray& out, double v)
{
    char bytes[8];
    qToBigEndian(v, bytes);
    out.append(bytes, 8);
}

// The fixed parts of the stored layout, read without trusting any count.
struct BlobReader
{
    const QByteArray& data;

    bool has(qint64 offset, qint64 size) const
    {
        return offset >= 0 && size >= 0 && offset + size <= data.size();
    }
    // These readers do not check bounds. Offsets must have been covered by has() or findLayout
    // first.
    double bigDouble(qint64 at) const { return qFromBigEndian<double>(data.constData() + at); }
    qint64 bigInt64(qint64 at) const { return qFromBigEndian<qint64>(data.constData() + at); }

    BeatAnchor anchor(qint64 at, int size) const
    {
        const char* p = data.constData() + at;
        BeatAnchor a;
        a.samplePosition = qFromLittleEndian<double>(p);
        if (size == 24) {
            a.beatNumber = qFromLittleEndian<qint64>(p + 8);
            a.beatsToNext = qFromLittleEndian<quint32>(p + 16);
        } else {
            // Older firmware: beatsToNext, then the beat index as a 32-bit word.
            a.beatsToNext = qFromLittleEndian<quint32>(p + 8);
            // Going through int32_t restores the sign, so the word 0xFFFFFFFC is read as beat -4.
            a.beatNumber = static_cast<int32_t>(qFromLittleEndian<quint32>(p + 12));
        }
        return a;
    }
};

// r counts the reference anchors and c the current ones, in the order in which they are stored.
struct Layout
{
    int anchorSize = 0;
    qint64 r = 0;
    qint64 c = 0;
    qint64 tail = 0; // offset after the anchors
};

// Counts are checked against the bytes present before anything is sized from them.
bool findLayout(const BlobReader& in, int anchorSize, Layout& out)
{
    // The fixed start is 25 bytes: sample rate, length, the valid flag and the first count, which
    // is at 17.
    if (!in.has(0, 25))
        return false;
    const qint64 r = in.bigInt64(17);
    // Dividing the bytes left, rather than multiplying the count, keeps a huge stored number from
    // overflowing the check.
    if (r < 0 || r > (in.data.size() - 25) / anchorSize)
        return false;
    const qint64 cAt = 25 + r * anchorSize;
    if (!in.has(cAt, 8))
        return false;
    const qint64 c = in.bigInt64(cAt);
    if (c < 0 || c > (in.data.size() - cAt - 8) / anchorSize)
        return false;
    out = Layout{anchorSize, r, c, cAt + 8 + c * anchorSize};
    const qint64 rest = in.data.size() - out.tail;
    // The end of the data decides whether the anchor size fits. Two lists of two 24-byte anchors
    // end at 129 and may be followed by the marker byte, or by the marker and the 8-byte start
    // offset, 138 in all. The 16-byte form has to end with its anchors.
    if (anchorSize == 16)
        return rest == 0;
    return rest == 0 || rest == 1 || rest == 9;
}

// Stored grids come from drives and peers. Beyond these bounds (over 130 days at 96 kHz, more
// than a million samples a second, beat numbers past the int range, a thousand beats a sample
// or less than a beat a minute) a grid is not a track's, and the conversions and edits would
// leave the ranges they cast to: the position of any beat within the int range stays within
// 2^58 frames.
constexpr double MaxFrames = 1099511627776.0; // 2^40
constexpr double MaxBeat = 2147483648.0;
constexpr double MaxSampleRate = 1048576.0;
constexpr double MinSamplesPerBeat = 1.0 / 1024.0;
constexpr double MaxSamplesPerBeat = 60.0 * MaxSampleRate;

bool isFrame(double x)
{
    return x >= -MaxFrames && x <= MaxFrames;
}

// Why the anchor list cannot be used; null when it can.
const char* anchorsFault(const BeatAnchorCollection::Anchors& list)
{
    if (list.size() < 2)
        return "fewer than two anchors";
    for (size_t i = 0; i < list.size(); ++i) {
        const BeatAnchor& a = list[i];
        if (!isFrame(a.samplePosition))
            return "an anchor position is not a number or out of range";
        if (double(a.beatNumber) < -MaxBeat || double(a.beatNumber) > MaxBeat)
            return "a beat number is out of range";
        if (i + 1 == list.size())
            break;
        const BeatAnchor& next = list[i + 1];
        if (a.beatsToNext == 0)
            return "an empty segment";
        // Cannot overflow, because the number was held to MaxBeat above and beatsToNext has 32
        // bits.
        if (next.beatNumber != a.beatNumber + int64_t(a.beatsToNext))
            return "beat numbers do not follow the segments";
        // Also refuses a NaN next position. The default anchors have half a sample per beat.
        const double span = next.samplePosition - a.samplePosition;
        if (!(span >= double(a.beatsToNext) * MinSamplesPerBeat))
            return "anchors too close for their beats";
        if (span > double(a.beatsToNext) * MaxSamplesPerBeat)
            return "anchors too far apart for their beats";
    }
    return nullptr;
}

const char* headerFault(double sampleRate, double length)
{
    if (!(sampleRate > 0.0 && sampleRate <= MaxSampleRate))
        return "bad sample rate";
    if (!(length > 0.0 && length <= MaxFrames))
        return "bad length";
    return nullptr;
}

} // namespace

// The order and sizes here must match findLayout and deserialize. The 42 reserved bytes are the 25
// at the start, the second count and the 9 at the end.
QByteArray BeatGrid::serialize() const
{
    QByteArray out;
    out.reserve(int(42 + 24 * (anchors.referenceAnchors.size() + anchors.anchors.size())));
    appendBig(out, sampleRate);
    appendBig(out, length);
    out.append(char(valid ? 1 : 0));
    appendBig(out, qint64(anchors.referenceAnchors.size()));
    appendAnchors(out, anchors.referenceAnchors);
    appendBig(out, qint64(anchors.anchors.size()));
    appendAnchors(out, anchors.anchors);
    out.append(char(sourceMarker));
    appendBig(out, startOffset);
    return out;
}

// Returns the stored grid, or null with a warning when its layout or a value is refused. The
// 24-byte form is tried first, then the 16-byte one, and no list is sized before findLayout has
// accepted the counts.
vey::refptr<BeatGrid> BeatGrid::deserialize(const QByteArray& blob)
{
    const BlobReader in{blob};
    Layout layout;
    if (!findLayout(in, 24, layout) && !findLayout(in, 16, layout)) {
        qCWarning(lcEngine) << "Refusing beat grid blob of" << blob.size() << "bytes: bad anchor counts";
        return nullptr;
    }
    auto grid = vey::makeRefcounted<BeatGrid>();
    grid->sampleRate = in.bigDouble(0);
    grid->length = in.bigDouble(8);
    grid->valid = blob.at(16) != 0;
    auto readList = [&](qint64 count, qint64 at, BeatAnchorCollection::Anchors& list) {
        if (count == 0)
            return; // the default anchors stay
        list.resize(size_t(count));
        for (qint64 i = 0; i < count; ++i)
            list[size_t(i)] = in.anchor(at + i * layout.anchorSize, layout.anchorSize);
    };
    // The second list begins after the fixed start, the first list and its own 8-byte count.
    readList(layout.r, 25, grid->anchors.referenceAnchors);
    readList(layout.c, 25 + layout.r * layout.anchorSize + 8, grid->anchors.anchors);
    if (std::isnan(grid->anchors.anchors.front().samplePosition)) {
        qCWarning(lcEngine) << "Refusing beat grid blob: the first anchor is not a number";
        return nullptr;
    }
    const qint64 rest = blob.size() - layout.tail;
    if (rest >= 1)
        grid->sourceMarker = static_cast<int8_t>(blob.at(int(layout.tail)));
    if (rest >= 9) {
        grid->startOffset = in.bigDouble(layout.tail + 1);
        grid->hasStartOffset = true;
    }
    const char* fault = headerFault(grid->sampleRate, grid->length);
    // The offset is tested even when the blob had none, and then the value the new grid started
    // with has to pass. Only the first fault found is reported.
    if (!fault && !(grid->startOffset >= 0.0 && grid->startOffset <= MaxFrames))
        fault = "bad start offset";
    if (!fault)
        fault = anchorsFault(grid->anchors.anchors);
    if (!fault)
        fault = anchorsFault(grid->anchors.referenceAnchors);
    if (fault) {
        qCWarning(lcEngine) << "Refusing beat grid blob:" << fault;
        return nullptr;
    }
    return grid;
}
