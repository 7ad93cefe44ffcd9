#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/effects/ParametricEQCore.h"

#include <atomic>
#include <cstdint>

// Six-band stereo equaliser: low and high cut (6 to 24 dB per octave), shelf-or-bell low and
// high bands, two bell mids and an output gain. The low and high bands show the wider gain
// and Q ranges of their "Bell" form. Control-side changes are designed at the next block
// start and ramped in from the block after, so the coefficients in use never jump.
class ParametricEQ : public X7Effect
{
public:
    // Layout bits of the flag word: the surround pair and the centre channel hold signal.
    static constexpr int SurroundPairPresent = 1 << 20;
    static constexpr int CentrePresent = 1 << 21;

    explicit ParametricEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    const wzParameterDescription* parameterInfo(int index) override;
    // 26: the response point count (1..512).
    bool setChunk(uint32_t id, const void* data, int size) override;
    // 26: the point count; 27: the response in dB; 28: the response of the values the parent
    // patch holds for this part (none outside a patch).
    const void* getChunk(uint32_t id, int& size) override;

    const ParametricEQCore& band(int i) const { return m_bands[i]; }

protected:
    // The surround form: its own table, channels 0..4, and no target curve.
    ParametricEQ(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& table, int channels);

private:
    void designAll();

    UnitRow m_lowGain;
    UnitRow m_lowQ;
    UnitRow m_highGain;
    UnitRow m_highQ;
    const int m_channels;

    ParametricEQGain m_gain;
    ParametricEQCore m_bands[ParametricEQBands::Count];

    std::atomic<int> m_points{512};
    int m_pointsReading = 512;
    float m_response[512] = {};
    float m_targetResponse[512] = {};
};
