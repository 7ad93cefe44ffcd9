/*
 * Renders a deck one frame at a time through a state machine whose current state is a
 * member-function pointer. read() maps the position for direction, runs the state routine, then
 * records the frame and position the next call compares against. The plain and stretched states
 * turn the public request flags into transitions; the fades between them leave a pending restart
 * or stretch request set until one of those two runs again. Fades blend two live reads, or one
 * live read with a tail pre-rolled from the old position. A stretcher failure drops back to plain
 * reading with bypass on.
 */
#include "engine/deck/track/ElastiqueFader.h"

#include "engine/deck/track/SampleProviders.h"
#include "platform/timestretch/RubberBandKit.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>
#include <cmath>

namespace {

bool nearlyEqual(double a, double b)
{
    const double d = std::fabs(a - b);
    return d <= 2.220446049250313e-16 || d <= 1e-5 * std::max(std::fabs(a), std::fabs(b));
}

ElastiqueKitCreator orDefault(ElastiqueKitCreator creator)
{
    if (creator)
        return creator;
    return createRubberBandKit;
}

} // namespace

ElastiqueFader::ElastiqueFader(ElastiqueSampleProvider* provider, int channels, ElastiqueKitCreator creator)
    : m_provider(provider), m_reader(provider, channels, orDefault(std::move(creator))),
      m_a(size_t(std::max(channels, 2)), 0.0f), m_b(m_a), m_lastFrame(m_a), m_channels(channels),
      m_tails(size_t(channels))
{
}

ElastiqueFader::~ElastiqueFader() = default;

ElastiqueFader::Mode ElastiqueFader::mode() const
{
    if (m_state == &ElastiqueFader::plainToStretched)
        return Mode::PlainToStretched;
    if (m_state == &ElastiqueFader::stretched)
        return Mode::Stretched;
    if (m_state == &ElastiqueFader::stretchedToPlain)
        return Mode::StretchedToPlain;
    if (m_state == &ElastiqueFader::hold)
        return Mode::Hold;
    if (m_state == &ElastiqueFader::restartPlain)
        return Mode::RestartPlain;
    if (m_state == &ElastiqueFader::restartStretched)
        return Mode::RestartStretched;
    return Mode::Plain;
}

void ElastiqueFader::setSampleRate(double rate)
{
    m_outputRate = rate;
    // A kit already built for this rate is kept, but the ratio below is recomputed each time
    // because the provider's rate may differ: 48000 Hz into 44100 Hz gives about 1.088 source
    // frames per output frame.
    if (!(m_reader.hasInstance() && nearlyEqual(rate, m_reader.outputSampleRate())))
        m_reader.setSampleRate(rate);
    m_rateRatio = m_provider->sampleRate() / rate;
}

void ElastiqueFader::setPitch(double pitch)
{
    m_pitch = pitch;
    m_reader.pitchRequested = float(pitch);
}

void ElastiqueFader::reportErrors()
{
    int code = 0;
    if (const int errors = m_reader.takeErrorCount(&code))
        qCWarning(lcEngineTrackdeck) << "ProcessData(...) error: " << code << "(" << errors << "times )";
    if (m_fellBack.exchange(false, std::memory_order_relaxed)) {
        qCWarning(lcEngineTrackdeck)
            << "error during Elastique ProcessData! Playing without time stretching.";
    }
}

void ElastiqueFader::read(const double& position, int valueCount, float* output)
{
    const double x = m_provider->forwardPosition(position);
    const int n = std::min(valueCount, int(m_a.size()));
    for (int c = n; c < valueCount; ++c)
        output[c] = 0.0f;
    (this->*m_state)(x, n, output);
    if (m_reader.failed())
        fallBackToPlain();
    for (int c = 0; c < std::min(valueCount, int(m_lastFrame.size())); ++c)
        m_lastFrame[size_t(c)] = output[c];
    m_lastDelta = x - m_lastPosition;
    m_lastPosition = x;
}

bool ElastiqueFader::readPlainRun(const double* positions, int count, float* left, float* right)
{
    // Refuses before changing any state, so the caller can go frame by frame instead. A pending
    // plain or hold request is no reason to refuse, because the plain state just drops both.
    if (count <= 0 || count > RunFrames || m_state != &ElastiqueFader::plain || restartRequested ||
        stretchedRequested || m_reader.failed() || m_lastFrame.size() < 2)
        return false;
    // The plain state's own steps, the same for every frame of the run.
    holdRequested = false;
    plainRequested = false;
    bookkeeping();
    for (int i = 0; i < count; ++i)
        m_runPositions[i] = m_provider->forwardPosition(positions[i]);
    m_provider->readInterpolatedRun(m_runPositions, count, left, right);
    m_lastFrame[0] = left[count - 1];
    m_lastFrame[1] = right[count - 1];
    const double before = count > 1 ? m_runPositions[count - 2] : m_lastPosition;
    m_lastDelta = m_runPositions[count - 1] - before;
    m_lastPosition = m_runPositions[count - 1];
    return true;
}

void ElastiqueFader::fallBackToPlain()
{
    // A failed stretcher step: play on unstretched rather than stop the program.
    bypass = true;
    m_state = &ElastiqueFader::plain;
    m_stretched = false;
    m_progress = 0.0;
    restartRequested = stretchedRequested = plainRequested = holdRequested = false;
    for (Tail& t : m_tails)
        t.clear();
    // position / ratio turns the stretched position back into input frames. The reset also clears
    // the reader's failed flag; left set, it would bring the next read() back here.
    m_reader.reset(m_reader.position / m_reader.ratio);
    m_fellBack.store(true, std::memory_order_relaxed);
}

void ElastiqueFader::go(Routine routine, double x, int n, float* out)
{
    m_state = routine;
    (this->*routine)(x, n, out);
}

void ElastiqueFader::bookkeeping()
{
    // Runs while plain or stretched but not during fades, so a speed or bypass change made in a
    // fade waits for its end. Bypass neutralises the stretch, while m_appliedRatio keeps the
    // requested speed for pre-rolls and hold.
    if (m_appliedBypass != bypass || m_appliedRatio != requestedRatio) {
        m_appliedBypass = bypass;
        m_appliedRatio = requestedRatio;
        m_effectiveRatio = bypass ? 1.0 : requestedRatio;
    }
}

void ElastiqueFader::plainRead(double x, int n, float* out)
{
    m_provider->readInterpolated(n, out, x);
}

void ElastiqueFader::stretchedRead(double x, int n, float* out)
{
    // Speed 2 gives a stretch of 0.5, while speed 4 is held at 0.45 and speed 0 at 1000.
    const double stretch = std::clamp(1.0 / m_effectiveRatio, 0.45, 1000.0);
    if (!nearlyEqual(stretch, m_reader.requestedRatio)) {
        m_reader.requestedRatio = stretch;
        m_reader.rescale();
        m_reader.step();
    }
    double a = x * m_outputRate / m_provider->sampleRate();
    // Here a is the wanted position in input frames at the output rate. The reader's next expected
    // frame is converted to the same unit, and a gap of 10 frames or more restarts the stretcher
    // at a.
    if (m_resetPending || std::fabs((m_reader.position + 1.0) / m_reader.ratio - a) >= 10.0) {
        m_resetPending = false;
        m_reader.reset(a);
        m_resetPosition = a;
    }
    m_reader.step();
    // From here a is on the reader's stretched axis. With equal rates, speed 0.5 and stretch 2
    // advance it by 1 per frame and samples are taken as they are; speed 4 and stretch 0.45
    // advance it by 1.8, so 89.25 blends 0.75 of sample 89 with 0.25 of sample 90.
    a *= m_reader.ratio;
    const int channels = std::min(n, m_channels);
    if (!nearlyEqual(a - m_reader.position, 1.0)) {
        const double h = a - std::trunc(a);
        for (int c = 0; c < channels; ++c)
            out[c] = float((1.0 - h) * m_reader.sample(c, a) + h * m_reader.sample(c, a + 1.0));
    } else {
        for (int c = 0; c < channels; ++c)
            out[c] = m_reader.currentSample(c, a);
    }
    for (int c = channels; c < n; ++c)
        out[c] = 0.0f;
    m_reader.position = a;
    ++m_reader.framesSinceUpdate;
}

void ElastiqueFader::mix(const float* a, const float* b, int n, float* out) const
{
    for (int c = 0; c < n; ++c)
        out[c] = float((1.0 - m_progress) * a[c] + m_progress * b[c]);
}

void ElastiqueFader::mixTail(const float* b, int n, float* out)
{
    for (int c = 0; c < n; ++c) {
        const float tail = c < m_channels ? m_tails[size_t(c)].pop() : 0.0f;
        out[c] = float((1.0 - m_progress) * tail + m_progress * b[c]);
    }
}

void ElastiqueFader::preRoll(bool stretchedTail)
{
    for (Tail& t : m_tails)
        t.clear();
    m_progress = 1.0;
    const int n = int(m_a.size());
    for (int i = 0; i < TailFrames; ++i) {
        // Carries the old playback line on past the last frame: with equal rates, speed 1 and last
        // position 1000, it reads 1001 to 1100.
        const double at = m_lastPosition + m_rateRatio * (i + m_rateRatio) * m_appliedRatio;
        if (stretchedTail)
            stretchedRead(at, n, m_a.data());
        else
            plainRead(at, n, m_a.data());
        for (int c = 0; c < m_channels; ++c)
            m_tails[size_t(c)].push(m_a[size_t(std::min(c, n - 1))]);
    }
    // One step per stored frame makes the fade and the tail end together: 100 frames give 0.01.
    m_step = m_tails.empty() || m_tails[0].fill == 0 ? 0.01 : 1.0 / m_tails[0].fill;
}

void ElastiqueFader::preRollPlain()
{
    preRoll(false);
}

void ElastiqueFader::preRollStretched()
{
    preRoll(true);
}

void ElastiqueFader::plain(double x, int n, float* out)
{
    holdRequested = false;
    plainRequested = false;
    bookkeeping();
    // A restart wins over a stretch request, which stays set and is taken up once the fade returns
    // here. Tails already filled through the public pre-roll calls are kept.
    if (restartRequested) {
        if (tailsEmpty())
            preRollPlain();
        restartRequested = false;
        m_progress = 0.0;
        m_restartPosition = x;
        go(&ElastiqueFader::restartPlain, x, n, out);
    } else if (!stretchedRequested) {
        plainRead(x, n, out);
    } else {
        go(&ElastiqueFader::plainToStretched, x, n, out);
        restartRequested = false;
        stretchedRequested = false;
    }
}

void ElastiqueFader::plainToStretched(double x, int n, float* out)
{
    if (m_progress >= 1.0) {
        m_stretched = true;
        m_progress = 0.0;
        go(&ElastiqueFader::stretched, x, n, out);
        return;
    }
    plainRead(x, n, m_a.data());
    // Stepped before mixing, so the first frame already has 1% of the stretched signal.
    m_progress += m_step;
    stretchedRead(x, n, m_b.data());
    mix(m_a.data(), m_b.data(), n, out);
}

void ElastiqueFader::stretched(double x, int n, float* out)
{
    bool holdNext = false;
    // The hold state is set after this frame has been rendered the usual way, overriding a
    // transition the frame may have started. The position is saved now because read() moves it on
    // afterwards.
    if (holdRequested) {
        holdRequested = false;
        m_holdPosition = m_lastPosition;
        holdNext = true;
    }
    // A position that stands still repeats the last frame and leaves the reader untouched; restart
    // and plain requests wait until it moves.
    if (x == m_lastPosition) {
        for (int c = 0; c < n; ++c)
            out[c] = c < int(m_lastFrame.size()) ? m_lastFrame[size_t(c)] : 0.0f;
    } else {
        bookkeeping();
        // A key the stretcher cannot take as it runs: it starts over where it stands, under the
        // restart's crossfade from what it would have played.
        const bool forKey = m_reader.restartWanted() && !restartRequested;
        if (forKey)
            restartRequested = true;
        if (restartRequested) {
            if (tailsEmpty())
                preRollStretched();
            // Set after the pre-roll, which must still play the old key; set earlier, the
            // pre-roll's own first read would reset the reader. The jump test alone is not enough:
            // at speed 0.05 and equal rates the pre-roll advances just 5 frames.
            m_resetPending = m_resetPending || forKey;
            restartRequested = false;
            m_progress = 0.0;
            m_restartPosition = x;
            go(&ElastiqueFader::restartStretched, x, n, out);
        } else if (!plainRequested) {
            stretchedRequested = false;
            stretchedRead(x, n, out);
        } else {
            go(&ElastiqueFader::stretchedToPlain, x, n, out);
            plainRequested = false;
        }
    }
    if (holdNext)
        m_state = &ElastiqueFader::hold;
}

void ElastiqueFader::stretchedToPlain(double x, int n, float* out)
{
    m_progress += m_step;
    if (m_progress >= 1.0) {
        m_progress = 0.0;
        m_stretched = false;
        go(&ElastiqueFader::plain, x, n, out);
        holdRequested = false;
        return;
    }
    stretchedRead(x, n, m_a.data());
    plainRead(x, n, m_b.data());
    mix(m_a.data(), m_b.data(), n, out);
}

void ElastiqueFader::hold(double x, int n, float* out)
{
    holdRequested = false;
    m_progress += m_step;
    if (m_progress >= 1.0) {
        m_progress = 0.0;
        m_stretched = false;
        go(&ElastiqueFader::plain, x, n, out);
        return;
    }
    // The stretcher runs on at its own speed while the scratched signal fades in.
    m_holdPosition += m_appliedRatio * m_rateRatio;
    stretchedRead(m_holdPosition, n, m_a.data());
    plainRead(x, n, m_b.data());
    mix(m_a.data(), m_b.data(), n, out);
}

void ElastiqueFader::restartPlain(double x, int n, float* out)
{
    // The new position is followed live while the old tail fades out; once the tail is empty there
    // is nothing left to blend, so the fade ends.
    if (m_progress >= 1.0 || tailsEmpty()) {
        m_progress = 0.0;
        m_stretched = false;
        go(&ElastiqueFader::plain, x, n, out);
        return;
    }
    m_progress += m_step;
    plainRead(x, n, m_b.data());
    mixTail(m_b.data(), n, out);
}

void ElastiqueFader::restartStretched(double x, int n, float* out)
{
    const int k = m_tails.empty() ? 0 : m_tails[0].fill;
    if (m_progress < 1.0 && k > 0) {
        m_progress += m_step;
        // The tail's remaining length tells how far the fade has come: 100 left reads the restart
        // position itself, 99 left reads one output frame further. x is not used until the fade
        // ends.
        stretchedRead(m_restartPosition + (TailFrames - k) * m_appliedRatio * m_rateRatio, n, m_b.data());
        mixTail(m_b.data(), n, out);
        return;
    }
    m_stretched = true;
    m_progress = 0.0;
    go(&ElastiqueFader::stretched, x, n, out);
}
