/*
 * Feeds source audio to a time-stretching kit and returns single stretched samples at positions on
 * a stretched axis, where one input frame covers ratio units. setSampleRate() builds the kit,
 * without which step() and reset() do nothing. Called once or more per output frame, step()
 * spreads the kit's work over many frames in the order Feed, Process, Collect, Swap, and sample()
 * reads the two resulting blocks. The caller advances position itself, and step() paces the work
 * by it.
 */
#include "engine/deck/track/ElastiqueReader.h"

#include "engine/deck/track/SampleProviders.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

bool nearlyEqual(double a, double b)
{
    const double d = std::fabs(a - b);
    return d <= 2.220446049250313e-16 || d <= 1e-5 * std::max(std::fabs(a), std::fabs(b));
}

} // namespace

void ElastiqueReader::Block::resize(int channels, int frames)
{
    data.assign(size_t(channels), std::vector<float>(size_t(std::max(frames, 1)), 0.0f));
    pointers.resize(size_t(channels));
    for (int c = 0; c < channels; ++c)
        pointers[size_t(c)] = data[size_t(c)].data();
    start = 0.0;
    count = 0;
}

ElastiqueReader::ElastiqueReader(ElastiqueSampleProvider* provider, int channels, ElastiqueKitCreator creator)
    : m_creator(std::move(creator)), m_channels(channels), m_provider(provider),
      m_scratch(size_t(std::max(channels, 2)), 0.0f)
{
}

ElastiqueReader::~ElastiqueReader() = default;

void ElastiqueReader::setSampleRate(double rate)
{
    m_outputRate = rate;
    m_fetch = nearlyEqual(m_provider->sampleRate(), rate) ? &ElastiqueReader::fetchSameRate
                                                          : &ElastiqueReader::fetchResampling;
    m_kit.reset();
    const int rc = m_creator(m_kit, m_channels, float(rate), 1, 0.05f);
    if (rc != 0 || !m_kit) {
        m_kit.reset();
        qCCritical(lcEngineTrackdeck) << "Elastique creation failed with error:" << rc;
        throw std::runtime_error("Elastique creation failed");
    }
    const int w = m_kit->framesPerBlock();
    m_blockFrames = w;
    const int b = rate < 32000    ? w / 2
                  : rate < 64000  ? w
                  : rate < 128000 ? 2 * w
                  : rate < 256000 ? 4 * w
                                  : 8 * w;
    // A kit block of 1024 at 44100 Hz gives 512 / 0.05 + 100 = 10340 frames, the limit passed to
    // the kit with each output request.
    m_outputCapacity = int(b / 2 / 0.05) + 100;
    m_input.resize(m_channels, w);
    m_current.resize(m_channels, m_outputCapacity);
    m_next.resize(m_channels, m_outputCapacity);
    reset(0.0);
}

void ElastiqueReader::rescale()
{
    if (ratio == requestedRatio)
        return;
    // Everything shifts by one amount, so position keeps its distance to the blocks already made
    // while position / ratio stays the same input place. Position 1000 going from ratio 1 to 2
    // moves by 1000, and a block start of 800 becomes 1800.
    const double moved = position * requestedRatio / ratio - position;
    position += moved;
    m_current.start += moved;
    m_next.start += moved;
    m_duePosition += moved;
    ratio = requestedRatio;
}

void ElastiqueReader::factorUpdate(bool forced)
{
    if (!forced && framesSinceUpdate < 4096)
        return;
    const auto stretch = float(ratio / catchUp);
    m_stretchSent = stretch;
    if (!forced && stretch == m_lastStretchApplied && pitchRequested == m_pitchApplied)
        return;
    m_pitchApplied = pitchRequested;
    framesSinceUpdate = 0;
    if (!forced && !m_kit->takesPitch(m_pitchApplied))
        m_restartWanted = true;
    // m_pitchApplied keeps the pitch as requested, so the comparison above still matches when the
    // floor applies: stretch 0.45 with pitch 0.1 gives 0.045, and the pitch sent becomes about
    // 0.113 for a product of 0.051.
    float pitch = m_pitchApplied;
    // The kit refuses combined factors below 0.05.
    if (stretch * pitch < 0.05f)
        pitch = 0.05f / (stretch * pitch) * 1.02f * pitch;
    m_kit->setFactors(stretch, pitch);
    m_lastStretchApplied = stretch;
}

void ElastiqueReader::reset(double a)
{
    if (!m_kit)
        return;
    m_kit->reset();
    m_failed = false;
    m_restartWanted = false;
    ratio = 1.0;
    catchUp = 1.0;
    m_pitchApplied = 1.0f;
    framesSinceUpdate = 0;
    // Begins two input frames early: with a = 100 and ratio 1 the block starts at 98 and position
    // ends at 99, so a read at 100 is exactly one step ahead.
    m_inputOffset = a - 2.0;
    rescale();
    factorUpdate(true);
    m_periodicUpdate = false;
    const int p = m_kit->preFramesNeeded();
    if (p > m_blockFrames)
        qFatal("Buffer too big");
    fetch(p, a - 2.0);
    const int produced =
        m_kit->preProcess(m_input.pointers.data(), p, m_current.pointers.data(), m_outputCapacity);
    m_current.count = std::max(0, produced);
    m_current.start = (a - 2.0) * ratio;
    m_next.count = 0;
    m_next.start = m_current.count + (a - 2.0) * ratio;
    m_stepsNeeded = m_stepsDone = 0;
    m_stepSpacing = m_duePosition = 0.0;
    position = (a - 2.0) * ratio + 1.0;
    m_state = Feed;
}

void ElastiqueReader::fetch(int frames, double start)
{
    if (frames > m_blockFrames)
        qFatal("Trying to fetch too many samples");
    (this->*m_fetch)(frames, start);
}

void ElastiqueReader::fetchSameRate(int frames, double start)
{
    if (frames > 0)
        m_provider->readFrames(m_input.pointers.data(), m_channels, int64_t(start), frames);
    m_input.start = start;
    m_input.count = frames;
}

void ElastiqueReader::fetchResampling(int frames, double start)
{
    // start counts frames at the output rate: with a 48000 Hz source and 44100 Hz output, start
    // 44100 reads source frame 48000. Channels past the second repeat the second.
    const double r = m_provider->sampleRate() / m_outputRate;
    for (int i = 0; i < frames; ++i) {
        m_provider->readInterpolated(int(m_scratch.size()), m_scratch.data(), start * r + i * r);
        for (int c = 0; c < m_channels; ++c)
            m_input.data[size_t(c)][size_t(i)] = m_scratch[size_t(std::min(c, 1))];
    }
    m_input.start = start;
    m_input.count = frames;
}

void ElastiqueReader::recordError(int code)
{
    m_lastError.store(code);
    m_errors.fetch_add(1);
}

int ElastiqueReader::takeErrorCount(int* lastCode)
{
    if (lastCode)
        *lastCode = m_lastError.load();
    return m_errors.exchange(0);
}

void ElastiqueReader::step()
{
    if (!m_kit)
        return;
    switch (m_state) {
    case Feed: {
        const int64_t consumed = m_kit->consumedInput();
        if (consumed >= 4096) {
            const int z = m_input.count;
            // e is how far the finished output runs ahead of what the consumed input should have
            // given. Up to 5 frames are tolerated at 44100 Hz; beyond that, z = 1024 and e = 100
            // make catchUp 1034 / 1024, about 1.01, which shortens the stretch slightly at the
            // next factor update.
            const double e =
                (m_current.start + m_current.count) - double(int64_t(consumed + m_inputOffset)) * ratio;
            if (z > 0 && std::abs(int64_t(e)) > int64_t(m_provider->sampleRate() / 44100.0 * 5.0))
                catchUp = std::clamp((z + 0.1 * e) / z, 0.5, 5.0);
            else
                catchUp = 1.0;
        }
        if (m_periodicUpdate)
            factorUpdate(false);
        const int m = m_kit->inputFramesNeeded();
        if (m > 0)
            fetch(m, m_input.start + m_input.count);
        const int rc = m_kit->processData(m_input.pointers.data(), m > 0 ? m : 0);
        m_periodicUpdate = true;
        if (rc != 0) {
            recordError(rc); // retried on the next frame
            return;
        }
        // Steps are spread over 95% of the current block's output: 1000 frames and 8 steps give a
        // spacing of 950 / 10 = 95. With no output there, the stretched length of the input is
        // used.
        m_stepBudget =
            m_current.count >= 1 ? 0.95 * m_current.count : m_input.count * double(m_lastStretchApplied);
        m_stepsNeeded = m_kit->processingSteps();
        m_stepSpacing = m_stepBudget / (m_stepsNeeded + 2);
        m_stepsDone = 0;
        m_state = Process;
        break;
    }
    case Process: {
        int due = 0;
        // Steps due by now less those done: 190 frames into the block at spacing 95 makes 2. A
        // position that jumped ahead runs several at once, and one that moved back runs none.
        if (m_stepSpacing > 0.0)
            due = int((position + 1.0 - m_current.start) / m_stepSpacing + 0.5) - m_stepsDone;
        else
            due = m_stepsNeeded - m_stepsDone;
        due = std::clamp(due, 0, m_stepsNeeded - m_stepsDone);
        for (int i = 0; i < due; ++i) {
            ++m_stepsDone;
            const int rc = m_kit->processStep();
            if (rc != 0) {
                // The fader falls back to plain playback.
                recordError(rc);
                m_failed = true;
                return;
            }
        }
        if (m_stepsDone >= m_stepsNeeded) {
            m_duePosition = position + 1.0 + m_stepSpacing;
            m_state = Collect;
        }
        break;
    }
    case Collect:
        if (position + 1.0 >= m_duePosition) {
            m_next.count = std::max(0, m_kit->processedOutput(m_next.pointers.data(), m_outputCapacity));
            m_next.start = m_current.start + m_current.count;
            m_state = Swap;
        }
        break;
    case Swap:
        // Waits until the next read reaches the new block. After the swap the old block sits in
        // m_next, where sample() can still find it until Collect overwrites it.
        if (std::trunc(m_next.start) <= std::trunc(position + 1.0)) {
            std::swap(m_current, m_next);
            m_state = Feed;
        }
        break;
    }
}

// Searching both blocks lets interpolation cross the seam; a position outside both gives silence.
float ElastiqueReader::sample(int channel, double at) const
{
    const auto index = int64_t(std::trunc(at));
    for (const Block* b : {&m_current, &m_next}) {
        const int64_t i = index - int64_t(std::trunc(b->start));
        if (i >= 0 && i < b->count)
            return b->data[size_t(channel)][size_t(i)];
    }
    return 0.0f;
}

float ElastiqueReader::currentSample(int channel, double at) const
{
    if (m_current.count < 1)
        return 0.0f;
    // Clamped to the block, so a position past its end repeats the last sample where sample()
    // could give silence.
    const int64_t i = std::clamp<int64_t>(int64_t(std::trunc(at)) - int64_t(std::trunc(m_current.start)), 0,
                                          m_current.count - 1);
    return m_current.data[size_t(channel)][size_t(i)];
}
