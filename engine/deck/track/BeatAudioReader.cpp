/*
 * Turns beat positions into sample positions through the track's beat grid and reads the audio
 * there, scaled by a short mute ramp. readAtBeat and readRun do the same work for one frame or for
 * many, either straight from the provider or through the fader, while jumpTo moves on without
 * reading. They share the gain, the fade state and the last sample position, from which
 * currentBeat and isPastEnd answer. setSampleRate has to come before a fade, since it sets the
 * ramp's step, and computePlayableRange before isWithinTrack, which looks at the cached range.
 */
#include "engine/deck/track/BeatAudioReader.h"

#include "engine/deck/track/ElastiqueFader.h"
#include "engine/deck/track/SampleProviders.h"

#include <QtGlobal>

#include <cmath>

namespace {

// The frame of a position; beats far outside the grid give positions no track reaches, kept
// where the cast is defined.
int64_t frameAt(double position)
{
    // The negated comparison also catches NaN, which ends up as frame 0. Other values are clamped
    // to plus or minus 2^62 or truncated toward zero, so 99.9 gives 99.
    constexpr double Limit = 4611686018427387904.0; // 2^62
    if (!(position > -Limit))
        return position < 0.0 ? -int64_t(Limit) : 0;
    return position < Limit ? static_cast<int64_t>(position) : int64_t(Limit);
}

} // namespace

BeatAudioReaderBase::~BeatAudioReaderBase() = default;

void BeatAudioReaderBase::readRun(const double* beats, int count, float* left, float* right)
{
    float frame[2] = {0.0f, 0.0f};
    for (int i = 0; i < count; ++i) {
        readAtBeat(beats[i], 2, frame);
        left[i] = frame[0];
        right[i] = frame[1];
    }
}

// The provider is kept as a plain pointer and is not deleted here, so it has to outlive the
// reader. A new reader starts muted with gain 0 and stays silent until setMuted(false) starts a
// fade-in.
BeatAudioReader::BeatAudioReader(BeatAudioReaderSampleProvider* provider, bool timeStretching,
                                 vey::refptr<BeatGrid> grid, ElastiqueKitCreator kit)
    : m_sourceRate(provider ? provider->sampleRate() : 44100.0), m_current(grid ? grid->startOffset : 0.0),
      m_provider(provider), m_grid(std::move(grid)),
      m_channelValues(size_t(provider ? provider->numChannels() : 2), 0.0f)
{
    if (timeStretching && provider) {
        auto* stretchable = dynamic_cast<ElastiqueSampleProvider*>(provider);
        if (!stretchable)
            qFatal("Failed to cast sampleProvider to ElastiqueSampleProvider!");
        m_fader = std::make_shared<ElastiqueFader>(stretchable, provider->numChannels(), std::move(kit));
        m_read = &BeatAudioReader::faderRead;
    }
}

BeatAudioReader::~BeatAudioReader() = default;

double BeatAudioReader::samplePositionOfBeat(double beat) const
{
    return m_grid ? m_grid->anchors.samplePositionOfBeatUnchecked(beat) : 0.0;
}

void BeatAudioReader::fadeStep()
{
    switch (m_fade) {
    case Fade::None:
        break;
    case Fade::Out:
        m_gain -= m_fadeIncrement;
        if (m_gain <= 0.0f) {
            m_gain = 0.0f;
            m_fade = Fade::None;
        }
        break;
    case Fade::In:
        m_gain += m_fadeIncrement;
        if (m_gain >= 1.0f) {
            m_gain = 1.0f;
            m_fade = Fade::None;
        }
        break;
    }
}

void BeatAudioReader::directRead(double position, int n, float* out)
{
    if (m_provider)
        m_provider->readInterpolated(n, out, position);
    else
        std::fill(out, out + n, 0.0f);
}

void BeatAudioReader::faderRead(double position, int n, float* out)
{
    m_fader->read(position, n, out);
}

void BeatAudioReader::readAtBeat(const double& beat, int valueCount, float* output)
{
    const double s = samplePositionOfBeat(beat);
    // The ramp moves before the read, so at 44100 Hz the first frame of a fade-in from silence
    // already has gain 1/882 instead of 0.
    fadeStep();
    m_current = s;
    m_restSample = std::numeric_limits<double>::quiet_NaN();
    (this->*m_read)(s, valueCount, output);
    for (int i = 0; i < valueCount; ++i)
        output[i] *= m_gain;
}

void BeatAudioReader::readRun(const double* beats, int count, float* left, float* right)
{
    // The scratch arrays hold 256 frames, so a longer run is cut up: 600 frames go as 256, 256 and
    // 88.
    if (count > RunFrames) {
        for (int done = 0; done < count; done += RunFrames)
            readRun(beats + done, std::min(RunFrames, count - done), left + done, right + done);
        return;
    }
    if (count <= 0)
        return;
    // At rest and faded out: the run would read the frame it read last time and scale it to
    // silence, so the read is left out.
    const bool still =
        std::all_of(beats + 1, beats + count, [first = beats[0]](double b) { return b == first; });
    // A running fade or a waiting fader request needs real reads to make progress, so either one
    // rules the shortcut out. NaN means that no silent rest position is on record.
    if (still && !std::isnan(m_restSample) && m_gain == 0.0f && m_fade == Fade::None && faderAtRest()) {
        const double s = samplePositionOfBeat(beats[0]);
        // The position is worked out again because a new grid may place the same beat elsewhere,
        // and setBeatGrid does not clear m_restSample.
        if (s == m_restSample) {
            m_current = s;
            std::fill(left, left + count, 0.0f);
            std::fill(right, right + count, 0.0f);
            return;
        }
    }
    m_restSample = std::numeric_limits<double>::quiet_NaN();
    // readAtBeat frame by frame: the position, the fade's gain, then the read; a read depends on
    // neither, so the positions and gains go first and the frames are read as one run.
    if (m_grid)
        m_grid->anchors.samplePositionsOfBeats(beats, count, m_runSamples);
    else
        std::fill(m_runSamples, m_runSamples + count, 0.0);
    // The gains are kept per frame because a fade can end inside the run; one gain for the whole
    // run would turn the ramp into a step.
    for (int i = 0; i < count; ++i) {
        fadeStep();
        m_runGains[i] = m_gain;
    }
    m_current = m_runSamples[count - 1];
    bool plain = true;
    if (m_fader) {
        if (!m_fader->readPlainRun(m_runSamples, count, left, right)) {
            plain = false;
            float frame[2];
            for (int i = 0; i < count; ++i) {
                m_fader->read(m_runSamples[i], 2, frame);
                left[i] = frame[0];
                right[i] = frame[1];
            }
        }
    } else if (m_provider) {
        m_provider->readInterpolatedRun(m_runSamples, count, left, right);
    } else {
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
    }
    for (int i = 0; i < count; ++i) {
        left[i] *= m_runGains[i];
        right[i] *= m_runGains[i];
    }
    // Recorded when the run stood on one beat and ended silent with no fade left, so the next run
    // at that position can be filled with zeros.
    if (still && plain && m_gain == 0.0f && m_fade == Fade::None)
        m_restSample = m_current;
}

bool BeatAudioReader::faderAtRest() const
{
    return !m_fader || !(m_fader->isStretched() || m_fader->restartRequested || m_fader->stretchedRequested ||
                         m_fader->plainRequested || m_fader->holdRequested);
}

// Counts as one frame for the fade although nothing is read. Without a valid grid the position
// becomes 0.
void BeatAudioReader::jumpTo(const double& beat)
{
    const vey::refptr<BeatGrid> grid = m_grid;
    const double s = grid && grid->valid ? grid->anchors.samplePositionOfBeatUnchecked(beat) : 0.0;
    fadeStep();
    m_current = s;
    m_restSample = std::numeric_limits<double>::quiet_NaN();
}

void BeatAudioReader::setSampleRate(const double& rate)
{
    m_outputRate = rate;
    m_restSample = std::numeric_limits<double>::quiet_NaN();
    // A full ramp lasts 0.02 s: at 44100 Hz that is 882 steps of 1/882. Until a rate is set the
    // step is 0 and a fade does not move.
    m_fadeIncrement = 1.0f / (float(rate) * 0.02f);
    if (m_fader)
        m_fader->setSampleRate(rate);
}

double BeatAudioReader::lengthInFrames()
{
    return m_provider ? m_provider->lengthInFrames() : 0.0;
}

double BeatAudioReader::currentBeat()
{
    return m_grid ? m_grid->anchors.beatAtSamplePosition(m_current) : 0.0;
}

bool BeatAudioReader::isPastEnd()
{
    return m_current > lengthInFrames() + 1.0;
}

bool BeatAudioReader::isAtOrBeforeStart(const double& beat)
{
    return samplePositionOfBeat(beat) + (m_grid ? m_grid->startOffset : 0.0) <= 0.0;
}

bool BeatAudioReader::isAtOrPastEnd(const double& beat)
{
    // Rounded up, so a position inside the last frame counts as the end: 999.2 in a track of 1000
    // frames gives 1000.
    return std::ceil(samplePositionOfBeat(beat)) >= lengthInFrames();
}

bool BeatAudioReader::isWithinTrack(double beat)
{
    return m_firstBeat <= beat && beat <= m_lastBeat;
}

void BeatAudioReader::createPreBufferAt(const int& purpose, double beat)
{
    createPreBufferThrough(m_grid.get(), purpose, beat);
}

void BeatAudioReader::createPreBufferThrough(const BeatGrid* grid, int purpose, double beat)
{
    if (m_provider)
        m_provider->createPreBufferAt(frameAt(grid ? grid->anchors.samplePositionOfBeatUnchecked(beat) : 0.0),
                                      purpose);
}

bool BeatAudioReader::isPreBufferedAt(const int& purpose, double beat)
{
    // Without a provider there is nothing to wait for, hence true here, while canPlayAt answers
    // false in that case.
    return !m_provider || m_provider->isPreBufferedAt(frameAt(samplePositionOfBeat(beat)), purpose);
}

bool BeatAudioReader::canPlayAt(double beat)
{
    if (!m_provider)
        return false;
    const double start = m_grid ? m_grid->startOffset : 0.0;
    return m_provider->canPlayAt(frameAt(std::max(samplePositionOfBeat(beat), start)));
}

void BeatAudioReader::setMuted(bool muted)
{
    // A repeated call must not start a new fade. A change in mid-fade turns the ramp around from
    // the gain it has reached, so the level does not jump.
    if (muted == m_muted)
        return;
    m_muted = muted;
    m_fade = muted ? Fade::Out : Fade::In;
}

unsigned BeatAudioReader::muteFadeOutFrames()
{
    // The share of the ramp still to run: gain 0.5 at 44100 Hz leaves about 441 frames.
    return unsigned(m_gain * m_outputRate * 0.02);
}

double BeatAudioReader::computePlayableRange()
{
    if (!m_grid)
        return m_lastBeat;
    const double length = lengthInFrames();
    if (length == m_rangeLength)
        return m_lastBeat;
    // Five minutes of lead-in before the first sample can be cued and played.
    m_firstBeat = m_grid->anchors.beatAtSamplePosition(-(m_sourceRate * 300.0));
    m_lastBeat = m_grid->anchors.beatAtSamplePosition(length);
    m_rangeLength = length;
    return m_lastBeat;
}

double BeatAudioReader::beatCount()
{
    if (!m_grid)
        return 0.0;
    const auto& anchors = m_grid->anchors.anchors;
    const BeatAnchor& first = anchors.front();
    // Samples per beat, taken from the first two anchors; the grid must hold at least two, and the
    // first needs a beatsToNext other than zero.
    const double spb = (anchors[1].samplePosition - first.samplePosition) / first.beatsToNext;
    // Beats of lead-in before the start offset, counted up to a bar only.
    const double a = std::ceil((m_grid->startOffset - first.samplePosition) / spb);
    // With the last anchor at beat 400 and the start offset one beat after the first anchor, a is
    // 1 and the result is 400 - 1 + 3 = 402.
    return double(anchors.back().beatNumber) - (a >= 0.0 && a < 5.0 ? a : 0.0) + 3.0;
}

const std::shared_ptr<BeatAudioReaderBase>& dummyBeatAudioReader()
{
    // A function-local static is built on first use, so a caller that runs during static
    // initialisation still gets a finished object.
    static const std::shared_ptr<BeatAudioReaderBase> placeholder = std::make_shared<DummyBeatAudioReader>();
    return placeholder;
}

namespace {
// Made before main, as every deck and load worker expects it there.
const std::shared_ptr<BeatAudioReaderBase>& s_placeholder = dummyBeatAudioReader();
} // namespace
