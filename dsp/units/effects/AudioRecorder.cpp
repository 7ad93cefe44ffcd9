/*
 * Records the incoming stereo audio into a ring and plays its last one, two or four bars as a
 * loop, or writes them to a wave file. Mode changes are posted in atomics and taken up by
 * process(), which starts recording at once but leaves it on a bar line, so that the write
 * position then marks the end of whole bars. While recording, it also feeds three min/max
 * overviews, each half as fine as the one before, from which getChunk() cuts a window for the
 * screen. Ring positions and counts are in floats, two per frame.
 */
#include "dsp/units/effects/AudioRecorder.h"

#include "dsp/content/X7WaveWriter.h"
#include "dsp/patch/X7File.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {

// The values index both the stored parameters and the rows of the unit table, so their order must
// match that table. Rows is the count that bounds the loops.
enum Row
{
    Bars,
    Mode,
    CompensateVolume,
    OverviewScrollMode,
    Rows
};

double positive(double a, double m)
{
    if (!(m > 0.0))
        return 0.0;
    // fmod keeps the sign of its first argument, so a position before the start needs one more
    // length: -1 in a bar of 4 gives 3.
    const double r = std::fmod(a, m);
    return r < 0.0 ? r + m : r;
}

int16_t toPoint(float v)
{
    const float s = v * 32767.0f;
    return static_cast<int16_t>(s > 32767.0f ? 32767.0f : s < -32767.0f ? -32767.0f : s);
}

} // namespace

AudioRecorder::AudioRecorder(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::AudioRecorder);
    // Sized here, off the audio thread; the stream set-up then only clears it.
    if (streamInfo && streamInfo->sampleRate() > 0.0f)
        m_ring.resizeAndClear(32 * static_cast<int>(streamInfo->sampleRate()));
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void AudioRecorder::apply(int index)
{
    const float x = value(index);
    const wzParameterType* type = UnitTables::AudioRecorder.rows[index].type;
    switch (index) {
    case Bars: {
        const int i = type ? type->toIndex(x) : 1;
        // Choices 0, 1 and 2 become 1, 2 and 4 bars. The change counter moves because another
        // overview is now the one shown.
        m_bars.store(1 << (i < 0 ? 0 : i > 2 ? 2 : i), std::memory_order_relaxed);
        m_changes.fetch_add(1, std::memory_order_release);
        break;
    }
    case Mode: {
        const int i = type ? type->toIndex(x) : 0;
        // Compared with the previous request, so that setting record again while it is already
        // requested does not wipe the take.
        const bool wasNotRecord = m_reqNotRecord.load(std::memory_order_relaxed);
        m_reqNotRecord.store(i != 0, std::memory_order_relaxed);
        m_reqPlay.store(i == 2, std::memory_order_relaxed);
        // The render side clears: it is the one that writes the ring and the overviews.
        if (i == 0 && wasNotRecord)
            m_clearRequested.store(true, std::memory_order_release);
        break;
    }
    case CompensateVolume:
        applyVolume();
        break;
    case OverviewScrollMode:
        m_continuous = x >= 0.5f;
        break;
    default:
        break;
    }
}

void AudioRecorder::applyVolume()
{
    const float x = value(CompensateVolume);
    m_gain = 4.0f * x * x;
    // Recording multiplies by the inverse and playback by the gain, so a loop comes back at its
    // input level while the row stays put. At 0.05 the gain is 0.01 and its inverse 100, so the
    // cap joins without a jump and also avoids dividing by zero.
    m_inverse = x > 0.05f ? 1.0f / m_gain : 100.0f;
}

void AudioRecorder::clearAll()
{
    std::memset(m_overview, 0, sizeof m_overview);
    for (int a = 0; a < 3; ++a)
        m_position[a] = m_points[a] = 0;
    // Sixteen seconds are too many to zero within a block: what was recorded before counts
    // as silence instead, and the ring's words are overwritten as recording goes on.
    m_recorded.store(0, std::memory_order_release);
}

bool AudioRecorder::isRecorded(int index, int write, int recorded) const
{
    const int L = m_ring.length();
    // Age is the distance back from the write position, in floats. The word at the write position
    // itself is the oldest, so 0 becomes a full ring. With a length of 10, write at 4 and 6
    // recorded, index 2 has age 2 and counts, while index 6 has age 8 and does not.
    int age = write - index;
    if (age <= 0)
        age += L;
    return age <= recorded;
}

void AudioRecorder::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    // The gain pair is the render side's: it is worked out again at its next block start.
    if (index == CompensateVolume)
        noteParameterChange();
    else if (index >= 0 && index < Rows)
        apply(index);
}

void AudioRecorder::updateBarLength()
{
    const wzStreamInfo* s = streamInfo();
    if (!s)
        return;
    // Beats per bar times samples per beat. One bar spans as many overview points as the screen is
    // wide: 4 beats at 120 bpm and 48000 Hz are 96000 samples, so a width of 200 gives a point
    // every 480 samples.
    m_samplesPerBar = s->barLength() * s->samplesPerBeat();
    m_pointsPerSample = m_samplesPerBar > 0.0
                            ? static_cast<float>(m_width.load(std::memory_order_relaxed) / m_samplesPerBar)
                            : 0.0f;
}

void AudioRecorder::tempoChanged(unsigned)
{
    updateBarLength();
}

bool AudioRecorder::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    m_ring.resizeAndClear(32 * static_cast<int>(sampleRate()));
    m_write.store(0, std::memory_order_relaxed);
    m_play = 0;
    m_barStart.store(0, std::memory_order_relaxed);
    std::memset(m_overview, 0, sizeof m_overview);
    for (int a = 0; a < 3; ++a)
        m_position[a] = m_points[a] = 0;
    m_acc = m_max = m_min = 0.0f;
    m_barPhase.store(0.0, std::memory_order_relaxed);
    // The ring has just been zeroed, so all of it may count as recorded: it reads as silence
    // either way.
    m_recorded.store(m_ring.length(), std::memory_order_relaxed);
    m_clearRequested.store(false, std::memory_order_relaxed);
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    // The applied mode must follow the rows just read, or the first block would see a pending
    // switch and wait for a bar line.
    m_appliedNotRecord.store(m_reqNotRecord.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_playing.store(m_reqPlay.load(std::memory_order_relaxed), std::memory_order_relaxed);
    updateBarLength();
    return true;
}

int AudioRecorder::loopFloats(int* barsUsed) const
{
    int bars = m_bars.load(std::memory_order_relaxed);
    const int L = m_ring.length();
    const double perBar = std::floor(m_samplesPerBar);
    double t = 2.0 * std::floor(bars * m_samplesPerBar);
    // Halving keeps the loop at a musical length when the ring is too short. At 40 bpm, 4 beats
    // and 48000 Hz, four bars need 2304000 floats but the ring holds 1536000, so two bars
    // (1152000) are used. A single bar that is still too long is cut to the ring.
    while (bars > 1 && t > L) {
        bars /= 2;
        t = 2.0 * std::floor(bars * m_samplesPerBar);
    }
    (void)perBar;
    if (barsUsed)
        *barsUsed = bars;
    return t > L ? L : t < 0.0 ? 0 : static_cast<int>(t);
}

void AudioRecorder::emitPoint(double beat)
{
    const int W = m_width.load(std::memory_order_relaxed);
    float hi = m_max, lo = m_min;
    // Each pass maps hi to 1 - (1 - hi)², and lo in mirror image, which lifts quiet signals on the
    // screen: after three passes 0.1 becomes about 0.57, while 0 and 1 stay where they are.
    for (int k = 0; k < 3; ++k) {
        hi = (2.0f - hi) * hi;
        lo = (lo + 2.0f) * lo;
    }
    int16_t pair[2] = {toPoint(lo), toPoint(hi)};
    const int shown = m_bars.load(std::memory_order_relaxed) == 4   ? 2
                      : m_bars.load(std::memory_order_relaxed) == 2 ? 1
                                                                    : 0;
    for (int a = 0; a < 3; ++a) {
        int16_t* arr = m_overview[a];
        int& p = m_position[a];
        // Each overview is a circle of twice the width, stored twice in a row so that a window can
        // be read without wrapping. Blanking the point one width ahead on every step keeps the
        // whole width after the newest point empty, which getChunk() relies on when it shifts its
        // window past that point.
        const int ahead = (p + W) % (2 * W);
        for (int copy : {ahead, ahead + 2 * W})
            arr[2 * copy] = arr[2 * copy + 1] = 0;
        for (int copy : {p, p + 2 * W}) {
            arr[2 * copy] = pair[0];
            arr[2 * copy + 1] = pair[1];
        }
        p = p + 1 < 2 * W ? p + 1 : 0;
        if (a == shown) {
            m_changes.fetch_add(1, std::memory_order_release);
            const wzStreamInfo* s = streamInfo();
            if (s)
                m_barPhase.store(positive(beat - s->startBeat(), s->barLength()), std::memory_order_relaxed);
        }
        // Every second point feeds the next, coarser overview.
        if (++m_points[a] < 2)
            break;
        m_points[a] = 0;
        // p has already advanced, so the last two points lie one and two behind it. Their joint
        // minimum and maximum become one point of the next overview, so short peaks survive the
        // thinning.
        const int newest = (p + 2 * W - 1) % (2 * W);
        const int before = (p + 2 * W - 2) % (2 * W);
        pair[0] = std::min(arr[2 * newest], arr[2 * before]);
        pair[1] = std::max(arr[2 * newest + 1], arr[2 * before + 1]);
    }
}

void AudioRecorder::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_ring.empty())
        return;
    if (!(*flags & InputSilent))
        *flags &= ~OutputSilent;
    const wzStreamInfo* s = streamInfo();
    if (!s)
        return;
    if (m_clearRequested.exchange(false, std::memory_order_acq_rel))
        clearAll();
    if (takeParameterChanges())
        applyVolume();
    const double bpb = s->barLength();
    const double spb = s->samplesPerBeat();
    const double bps = s->beatsPerSample();
    const double inBar = positive(s->beatPosition() - s->startBeat(), bpb);
    const int L = m_ring.length();
    int write = m_write.load(std::memory_order_relaxed);
    bool notRecord = m_appliedNotRecord.load(std::memory_order_relaxed);
    if (!notRecord) {
        // Ring index where the current bar began, for an export made during recording. At beat 1.5
        // with 24000 samples per beat it lies 36000 frames, or 72000 floats, behind the write
        // position.
        int start = write - 2 * static_cast<int>(std::floor(inBar * spb));
        while (start < 0)
            start += L;
        m_barStart.store(start, std::memory_order_relaxed);
    }
    // The frame from which the requested mode applies.
    const bool wantNotRecord = m_reqNotRecord.load(std::memory_order_relaxed);
    int switchAt = frames + 1; // none
    if (wantNotRecord != notRecord) {
        if (!wantNotRecord) {
            switchAt = 0;
        } else {
            // A bar line right at the end of the block applies from the next one: that block
            // starts on the line and would otherwise wait a whole bar more.
            const double d = std::floor((bpb - inBar) * spb + 1e-6);
            switchAt = d < 1.0 ? 0 : d <= frames ? static_cast<int>(d) : frames + 1;
        }
    }
    const bool reqPlay = m_reqPlay.load(std::memory_order_relaxed);
    bool playing = m_playing.load(std::memory_order_relaxed);
    float* ring = m_ring.data();
    int recorded = m_recorded.load(std::memory_order_relaxed);
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    for (int i = 0; i < frames; ++i) {
        if (i == switchAt) {
            notRecord = wantNotRecord;
            m_appliedNotRecord.store(notRecord, std::memory_order_relaxed);
        }
        const float l = inL[i], r = inR[i];
        if (!notRecord) {
            const float a = m_inverse * l, b = m_inverse * r;
            ring[write] = a;
            ring[write + 1] = b;
            write += 2;
            if (write >= L)
                write = 0;
            recorded = recorded < L ? recorded + 2 : L;
            const float m = (a + b) * 0.5f;
            m_max = m > m_max ? m : m_max;
            m_min = m < m_min ? m : m_min;
            m_acc += m_pointsPerSample;
            if (m_acc >= 1.0f) {
                m_acc -= 1.0f;
                emitPoint(s->beatPosition() + static_cast<double>(i) * bps);
                m_max = m_min = 0.0f;
            }
            playing = false;
            outL[i] = l;
            outR[i] = r;
            continue;
        }
        // Dropping the half-built point lets the next recording start its overview afresh.
        m_acc = m_max = m_min = 0.0f;
        if (reqPlay) {
            // The write position stands still outside recording, so it serves as the end of the
            // loop: reaching it, or starting playback, jumps back by the loop's length. That
            // length is halved until it fits the ring.
            if (!playing || m_play == write) {
                int n =
                    m_bars.load(std::memory_order_relaxed) * static_cast<int>(std::floor(m_samplesPerBar));
                while (n > 0 && 2 * n > L)
                    n /= 2;
                int p = write - 2 * n;
                while (p < 0)
                    p += L;
                m_play = p;
            }
            const bool fresh = isRecorded(m_play, write, recorded);
            outL[i] = fresh ? ring[m_play] * m_gain : 0.0f;
            outR[i] = fresh ? ring[m_play + 1] * m_gain : 0.0f;
            m_play += 2;
            if (m_play >= L)
                m_play = 0;
            playing = true;
        } else {
            playing = false;
            outL[i] = l;
            outR[i] = r;
        }
    }
    // A switch due exactly at the block's end is never met inside the loop, so it is applied here
    // for the next block.
    if (switchAt == frames) {
        notRecord = wantNotRecord;
        m_appliedNotRecord.store(notRecord, std::memory_order_relaxed);
    }
    // The loop worked on local copies; storing them once with release makes the samples written
    // before them visible to a thread that acquires these values.
    m_recorded.store(recorded, std::memory_order_release);
    m_write.store(write, std::memory_order_release);
    m_playing.store(playing, std::memory_order_relaxed);
    if (playing) {
        // Floats left until the loop ends, turned into a fraction played: with two bars of 96000
        // frames the span is 384000, so 96000 left gives 0.75. -1 stands for not playing.
        int dist = write - m_play;
        if (dist < 0)
            dist += L;
        const double span = 2.0 * m_bars.load(std::memory_order_relaxed) * m_samplesPerBar;
        m_progress = span > 0.0 ? static_cast<float>(1.0 - dist / span) : -1.0f;
    } else {
        m_progress = -1.0f;
    }
}

const void* AudioRecorder::getChunk(uint32_t id, int& size)
{
    switch (id) {
    case 5:
        size = 4;
        return &m_changes;
    case 6: {
        const int W = m_width.load(std::memory_order_relaxed);
        const int bars = m_bars.load(std::memory_order_relaxed);
        const int a = bars == 4 ? 2 : bars == 2 ? 1 : 0;
        // The oldest of the last W points, so that the window ends on the newest one.
        int start = (m_position[a] + W) % (2 * W);
        const wzStreamInfo* s = streamInfo();
        if (!m_continuous && !m_appliedNotRecord.load(std::memory_order_relaxed) && s &&
            s->barLength() > 0.0) {
            const double bpb = s->barLength();
            const double phase = m_barPhase.load(std::memory_order_relaxed);
            // While recording without continuous scrolling, the window moves ahead to the end of
            // the current bar, so the bars stand still and fill from the left. With W 200, one bar
            // of 4 beats and phase 1, the shift is 150: 50 recorded points, then 150 blank ones.
            // The clamp keeps the window inside the blanked stretch and the doubled array.
            int shift = static_cast<int>(std::floor(W * (bpb - phase) / bpb / bars));
            shift = shift < 0 ? 0 : shift >= W ? W - 1 : shift;
            start += shift;
        }
        // W points of two 16-bit values each. The returned pointer refers to this member, so the
        // next read of the same id overwrites it.
        m_chunk6.assign(m_overview[a] + 2 * start, m_overview[a] + 2 * (start + W));
        size = 4 * W;
        return m_chunk6.data();
    }
    case 7:
        size = 4;
        return &m_progress;
    default:
        return X7Effect::getChunk(id, size);
    }
}

bool AudioRecorder::setChunk(uint32_t id, const void* data, int size)
{
    if (id == 9) {
        if (size != 4 || !data)
            return false;
        int32_t w;
        std::memcpy(&w, data, 4);
        // The overview arrays hold four times the width: anything wider would overrun them.
        if (w < 1 || w > MaxWidth)
            return false;
        m_width.store(w, std::memory_order_relaxed);
        updateBarLength();
        return true;
    }
    if (id != 8)
        return X7Effect::setChunk(id, data, size);
    if (!data || size < 1 || m_ring.empty())
        return false;
    // The path must be a terminated text inside the chunk.
    const char* path = static_cast<const char*>(data);
    if (!std::memchr(path, 0, static_cast<std::size_t>(size)))
        return false;
    const int t = loopFloats();
    X7File* file = x7OpenFile(path, 1);
    if (!file)
        return false;
    X7WaveWriter writer(file, true);
    bool ok = writer.writeHeader(2, static_cast<int>(sampleRate() + 0.5f));
    const bool settled =
        m_reqNotRecord.load(std::memory_order_relaxed) && m_appliedNotRecord.load(std::memory_order_acquire);
    // Once recording has stopped, the write position lies on the bar line where it ended.
    // Otherwise the export ends at the start of the current bar, leaving the unfinished one out.
    const int end =
        settled ? m_write.load(std::memory_order_acquire) : m_barStart.load(std::memory_order_relaxed);
    const int L = m_ring.length();
    // The count before the position: a word counted as recorded is one the render side has
    // finished writing.
    const int recorded = m_recorded.load(std::memory_order_acquire);
    const int write = m_write.load(std::memory_order_acquire);
    std::vector<float> samples(static_cast<std::size_t>(t));
    int from = end - t;
    // One addition is enough, as loopFloats() never returns more than the ring's length.
    if (from < 0)
        from += L;
    for (int j = 0, index = from; j < t; ++j, index = index + 1 < L ? index + 1 : 0)
        samples[static_cast<std::size_t>(j)] =
            isRecorded(index, write, recorded) ? m_ring.data()[index] : 0.0f;
    const bool written = ok && writer.write(samples.data(), t);
    if (written) {
        // An 8-byte chunk header (id and length 24) and its 24 bytes of data. The array starts
        // zeroed and the fields are little-endian, so setting the low byte is enough for the small
        // numbers. The tempo lets a loop-aware program match the file to its own.
        uint8_t acid[32] = {};
        std::memcpy(acid, "acid", 4);
        acid[4] = 24;
        acid[8] = 5;  // flags
        acid[24] = 4; // meter denominator (16-bit)
        acid[26] = 4; // meter numerator (16-bit)
        const float tempo = streamInfo() ? static_cast<float>(streamInfo()->tempo()) : 120.0f;
        std::memcpy(acid + 28, &tempo, 4);
        ok = file->write(acid, sizeof acid);
    }
    // Closing happens even after a failed write, and the result needs all three to succeed.
    // Reusing ok above loses nothing, because written already includes the header's result.
    const bool closed = writer.close();
    return written && ok && closed;
}
