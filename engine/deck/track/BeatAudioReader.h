#pragma once

#include "engine/audiofile/BeatGrid.h"
#include "platform/timestretch/ElastiqueKit.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class BeatAudioReaderSampleProvider;
class ElastiqueFader;

// A deck's audio addressed in beats of the loaded track.
class BeatAudioReaderBase
{
public:
    virtual ~BeatAudioReaderBase();

    // One frame at a beat position (audio thread).
    virtual void readAtBeat(const double& beat, int valueCount, float* output) = 0;
    // readAtBeat of two values at each of `count` beats, into left and right (audio thread).
    virtual void readRun(const double* beats, int count, float* left, float* right);
    virtual void jumpTo(const double& beat) = 0;
    virtual void setSampleRate(const double& rate) = 0;
    virtual double outputSampleRate() = 0;
    virtual double sourceSampleRate() = 0;
    virtual void setBeatGrid(const vey::refptr<BeatGrid>& grid) = 0;
    virtual vey::refptr<BeatGrid> beatGrid() = 0;
    virtual double beatCount() = 0;
    virtual double lengthInFrames() = 0;
    virtual double currentSamplePosition() = 0;
    virtual double currentBeat() = 0;
    virtual bool isPastEnd() = 0;
    virtual double firstBeat() = 0;
    virtual double lastBeat() = 0;
    virtual bool isAtOrBeforeStart(const double& beat) = 0;
    virtual bool isAtOrPastEnd(const double& beat) = 0;
    virtual bool isWithinTrack(double beat) = 0;
    // Through the reader's own grid: for the audio side, which replaces it.
    virtual void createPreBufferAt(const int& purpose, double beat) = 0;
    virtual bool isPreBufferedAt(const int& purpose, double beat) = 0;
    // The control side's request: the beat is read through the grid the control side was handed
    // with the reader (null: the track's start), never through the reader's own.
    virtual void createPreBufferThrough(const BeatGrid* grid, int purpose, double beat) = 0;
    virtual bool canPlayAt(double beat) = 0;
    virtual std::shared_ptr<ElastiqueFader> timeStretchSource() = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() = 0;
    // Frames the fade-out still needs.
    virtual unsigned muteFadeOutFrames() = 0;
    // Returns the last playable beat.
    virtual double computePlayableRange() = 0;
    virtual std::pair<double, double> playableRange() = 0;
};

// Reads a loaded track at beat positions through its beat grid, directly or through
// the time-stretching fader, with a 20 ms gain ramp for muting.
class BeatAudioReader : public BeatAudioReaderBase
{
public:
    // With time stretching the provider must also be an ElastiqueSampleProvider.
    BeatAudioReader(BeatAudioReaderSampleProvider* provider, bool timeStretching, vey::refptr<BeatGrid> grid,
                    ElastiqueKitCreator kit = {});
    ~BeatAudioReader() override;

    void readAtBeat(const double& beat, int valueCount, float* output) override;
    void readRun(const double* beats, int count, float* left, float* right) override;
    void jumpTo(const double& beat) override;
    void setSampleRate(const double& rate) override;
    double outputSampleRate() override { return m_outputRate; }
    double sourceSampleRate() override { return m_sourceRate; }
    void setBeatGrid(const vey::refptr<BeatGrid>& grid) override
    {
        m_grid = grid;
        m_rangeLength = -1.0;
    }
    vey::refptr<BeatGrid> beatGrid() override { return m_grid; }
    double beatCount() override;
    double lengthInFrames() override;
    double currentSamplePosition() override { return m_current; }
    double currentBeat() override;
    bool isPastEnd() override;
    double firstBeat() override { return m_firstBeat; }
    double lastBeat() override { return m_lastBeat; }
    bool isAtOrBeforeStart(const double& beat) override;
    bool isAtOrPastEnd(const double& beat) override;
    bool isWithinTrack(double beat) override;
    void createPreBufferAt(const int& purpose, double beat) override;
    bool isPreBufferedAt(const int& purpose, double beat) override;
    void createPreBufferThrough(const BeatGrid* grid, int purpose, double beat) override;
    bool canPlayAt(double beat) override;
    std::shared_ptr<ElastiqueFader> timeStretchSource() override { return m_fader; }
    void setMuted(bool muted) override;
    bool isMuted() override { return m_muted; }
    unsigned muteFadeOutFrames() override;
    double computePlayableRange() override;
    std::pair<double, double> playableRange() override { return {m_firstBeat, m_lastBeat}; }

    float gain() const { return m_gain; }

private:
    enum class Fade
    {
        None,
        Out,
        In,
    };
    void fadeStep();
    double samplePositionOfBeat(double beat) const;
    void directRead(double position, int n, float* out);
    void faderRead(double position, int n, float* out);
    // No stretching and no request of the fader waiting for the next read.
    bool faderAtRest() const;

    Fade m_fade = Fade::None;
    double m_sourceRate = 44100.0;
    double m_outputRate = 0.0;
    double m_current = 0.0;
    // The sample position of the last run, read at rest and faded out; NaN once anything else
    // was read since.
    double m_restSample = std::numeric_limits<double>::quiet_NaN();
    BeatAudioReaderSampleProvider* m_provider;
    std::shared_ptr<ElastiqueFader> m_fader;
    vey::refptr<BeatGrid> m_grid;
    void (BeatAudioReader::*m_read)(double, int, float*) = &BeatAudioReader::directRead;
    float m_gain = 0.0f;
    float m_fadeIncrement = 0.0f;
    bool m_muted = true;
    double m_firstBeat = 0.0;
    double m_lastBeat = 0.0;
    // The track length the range above was computed for (negative: none since the grid was
    // set). A grid is never edited once set, so the range holds until either changes.
    double m_rangeLength = -1.0;
    std::vector<float> m_channelValues;
    static constexpr int RunFrames = 256;
    double m_runSamples[RunFrames] = {};
    float m_runGains[RunFrames] = {};
};

// What a deck holds while no track is loaded.
class DummyBeatAudioReader : public BeatAudioReaderBase
{
public:
    void readAtBeat(const double&, int, float*) override {}
    // The silence the deck plays without a track.
    void readRun(const double*, int count, float* left, float* right) override
    {
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
    }
    void jumpTo(const double&) override {}
    void setSampleRate(const double&) override {}
    double outputSampleRate() override { return 44100.0; }
    double sourceSampleRate() override { return 44100.0; }
    void setBeatGrid(const vey::refptr<BeatGrid>&) override {}
    vey::refptr<BeatGrid> beatGrid() override { return nullptr; }
    double beatCount() override { return m_beatCount; }
    double lengthInFrames() override { return 0.1; }
    double currentSamplePosition() override { return 0.0; }
    double currentBeat() override { return 0.0; }
    bool isPastEnd() override { return true; }
    double firstBeat() override { return 0.0; }
    double lastBeat() override { return 0.0; }
    bool isAtOrBeforeStart(const double&) override { return true; }
    bool isAtOrPastEnd(const double&) override { return true; }
    bool isWithinTrack(double) override { return true; }
    void createPreBufferAt(const int&, double) override {}
    bool isPreBufferedAt(const int&, double) override { return true; }
    void createPreBufferThrough(const BeatGrid*, int, double) override {}
    bool canPlayAt(double) override { return false; }
    std::shared_ptr<ElastiqueFader> timeStretchSource() override { return nullptr; }
    void setMuted(bool) override {}
    bool isMuted() override { return false; }
    unsigned muteFadeOutFrames() override { return 0; }
    double computePlayableRange() override { return 0.0; }
    std::pair<double, double> playableRange() override { return {0.0, 0.0}; }

private:
    double m_beatCount = 0.2 / 44100;
};

// The one placeholder reader of the process, made before main.
const std::shared_ptr<BeatAudioReaderBase>& dummyBeatAudioReader();
