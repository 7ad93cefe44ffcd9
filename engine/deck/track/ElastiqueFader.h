#pragma once

#include "engine/deck/track/ElastiqueReader.h"

#include <atomic>
#include <memory>
#include <vector>

class ElastiqueSampleProvider;

// Produces a deck's frames either plain (a direct read: pitch follows speed) or
// stretched (key lock), and crossfades over 100 output frames whenever it switches,
// restarts after a jump or lets go for a scratch. The requests are plain flags written
// by the time-stretching modifier on the audio thread.
class ElastiqueFader
{
public:
    enum class Mode
    {
        Plain,
        PlainToStretched,
        Stretched,
        StretchedToPlain,
        Hold,
        RestartPlain,
        RestartStretched,
    };
    static constexpr int TailFrames = 100;

    // The default kit is Rubber Band's.
    ElastiqueFader(ElastiqueSampleProvider* provider, int channels, ElastiqueKitCreator creator = {});
    ~ElastiqueFader();

    // One frame at a source position (by reference, as the beat reader passes it).
    void read(const double& position, int valueCount, float* output);
    // Two values at each of `count` source positions, when the fader plays plain and nothing
    // asks it to change: what read() would give frame by frame. False (nothing read) otherwise.
    bool readPlainRun(const double* positions, int count, float* left, float* right);
    // Off the audio thread; throws std::runtime_error when the kit cannot be made.
    void setSampleRate(double rate);
    // The two read-cursor resets: fill the tails from the plain or the stretched path.
    void preRollPlain();
    void preRollStretched();
    void setPitch(double pitch);
    // Logs what went wrong on the audio thread since the last call (control side).
    void reportErrors();

    ElastiqueSampleProvider* provider() const { return m_provider; }
    Mode mode() const;
    bool isStretched() const { return m_stretched; }
    double effectiveRatio() const { return m_effectiveRatio; }
    const ElastiqueReader& reader() const { return m_reader; }
    double restartPosition() const { return m_restartPosition; }

    bool bypass = false;
    bool restartRequested = false;
    bool plainRequested = false;
    bool stretchedRequested = false;
    bool holdRequested = false;
    double requestedRatio = 1.0;

private:
    using Routine = void (ElastiqueFader::*)(double x, int n, float* out);
    struct Tail
    {
        float values[TailFrames] = {};
        int read = 0;
        int fill = 0;
        void clear() { read = fill = 0; }
        void push(float v)
        {
            values[(read + fill) % TailFrames] = v;
            if (fill < TailFrames)
                ++fill;
            else
                read = (read + 1) % TailFrames;
        }
        float pop()
        {
            if (fill == 0)
                return 0.0f;
            const float v = values[read];
            read = (read + 1) % TailFrames;
            --fill;
            return v;
        }
    };

    void plain(double x, int n, float* out);
    void plainToStretched(double x, int n, float* out);
    void stretched(double x, int n, float* out);
    void stretchedToPlain(double x, int n, float* out);
    void hold(double x, int n, float* out);
    void restartPlain(double x, int n, float* out);
    void restartStretched(double x, int n, float* out);

    void go(Routine routine, double x, int n, float* out);
    void bookkeeping();
    void plainRead(double x, int n, float* out);
    void stretchedRead(double x, int n, float* out);
    void preRoll(bool stretchedTail);
    bool tailsEmpty() const { return m_tails.empty() || m_tails[0].fill == 0; }
    void mix(const float* a, const float* b, int n, float* out) const;
    void mixTail(const float* b, int n, float* out);
    void fallBackToPlain();

    Routine m_state = &ElastiqueFader::plain;
    ElastiqueSampleProvider* m_provider;
    ElastiqueReader m_reader;
    double m_effectiveRatio = 1.0;
    double m_pitch = 1.0;
    double m_resetPosition = 0.0;
    std::vector<float> m_a;
    std::vector<float> m_b;
    std::vector<float> m_lastFrame;
    int m_channels;
    std::vector<Tail> m_tails;
    double m_step = 0.01;
    double m_progress = 0.0;
    double m_lastPosition = 0.0;
    double m_appliedRatio = 1.0;
    bool m_appliedBypass = false;
    bool m_stretched = false;
    double m_restartPosition = 0.0;
    double m_outputRate = 44100.0;
    double m_rateRatio = 1.0;
    double m_holdPosition = 0.0;
    double m_lastDelta = 0.0;
    // Set on the audio thread, taken by the control side's report.
    std::atomic<bool> m_fellBack{false};
    // The next stretched read resets the reader where it stands (a restart for the key).
    bool m_resetPending = false;
    // The run's positions as the provider sees them.
    static constexpr int RunFrames = 256;
    double m_runPositions[RunFrames] = {};
};
