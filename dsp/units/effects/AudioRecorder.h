#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Keeps the last 16 seconds of the stereo signal, draws min/max overviews of the last 1, 2 or
// 4 bars for the display, loop-plays the recorded bars in time with the transport and writes
// the last bars as a 24-bit WAV file with the tempo in an 'acid' chunk. A switch away from
// "Record" waits for the next bar line, so the loop and the file always end on one.
class AudioRecorder : public X7Effect
{
public:
    static constexpr int MaxWidth = 320;

    explicit AudioRecorder(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 8: write the last bars to the file at the given path; 9: the overview width (1..320).
    bool setChunk(uint32_t id, const void* data, int size) override;
    // 5: change counter; 6: the overview of the current bar count; 7: play progress.
    const void* getChunk(uint32_t id, int& size) override;

    int ringLength() const { return m_ring.length(); }
    int writePosition() const { return m_write.load(std::memory_order_relaxed); }
    int barStart() const { return m_barStart.load(std::memory_order_relaxed); }
    bool recording() const { return !m_appliedNotRecord.load(std::memory_order_relaxed); }
    // Floats of the last bars that the loop and the file take.
    int loopFloats(int* barsUsed = nullptr) const;

private:
    void apply(int index);
    // Render side (and stream set-up): the record and play gains from the stored value.
    void applyVolume();
    void updateBarLength();
    void emitPoint(double beat);
    // Render side: the overviews empty, the ring's recording forgotten.
    void clearAll();
    // Whether the ring word at index holds recording made since the last clear, for a ring
    // written up to `write`.
    bool isRecorded(int index, int write, int recorded) const;

    FloatBuffer m_ring;
    std::atomic<int> m_write{0};
    // Ring words written since the last clear (at most the ring's length); older ones are
    // silence. Asked for by the control side, done by the render side.
    std::atomic<int> m_recorded{0};
    std::atomic<bool> m_clearRequested{false};
    int m_play = 0;
    std::atomic<int> m_barStart{0};
    std::atomic<int> m_bars{2};
    std::atomic<int> m_changes{0};
    std::atomic<bool> m_reqNotRecord{false};
    std::atomic<bool> m_appliedNotRecord{false};
    std::atomic<bool> m_reqPlay{false};
    std::atomic<bool> m_playing{false};
    bool m_continuous = false;
    double m_samplesPerBar = 88200.0;
    float m_gain = 1.0f;
    float m_inverse = 1.0f;
    std::atomic<int> m_width{160};
    float m_pointsPerSample = 0.0f;
    float m_acc = 0.0f, m_max = 0.0f, m_min = 0.0f;
    int16_t m_overview[3][1280 * 2] = {};
    int m_position[3] = {};
    int m_points[3] = {};
    std::atomic<double> m_barPhase{0.0};
    std::vector<int16_t> m_chunk6;
    float m_progress = -1.0f;
};
