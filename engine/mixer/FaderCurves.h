#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace djfx {

// 17 curves of 128 gains (0 to 1): gain(curve, position). Built once before main, read-only
// afterwards from any thread.
class FaderCurveTable
{
public:
    static constexpr int Curves = 17;
    static constexpr int Positions = 128;

    virtual ~FaderCurveTable() = default;

    float gain(int curve, int position) const
    {
        return m_gains[std::size_t(curve) * Positions + std::size_t(position)];
    }
    uint8_t divisor() const { return m_divisor; }
    // The crossfader's curve for a curve byte: byte × 16 / 127, rounded half away from zero.
    static int curveForByte(int curveByte);

protected:
    friend struct CurveBuilder;
    uint8_t m_divisor = 127;
    std::array<float, std::size_t(Curves) * Positions> m_gains{};
};

// The channel fader's table: the curve of a curve byte is the number of thresholds not above it.
class FaderCurveMap : public FaderCurveTable
{
public:
    static constexpr std::array<uint8_t, Curves> Thresholds = {6,  12, 18, 24, 30, 36,  42,  48, 54,
                                                               60, 66, 76, 86, 96, 106, 116, 128};
    static int curveForByte(int curveByte);
};

const FaderCurveTable& crossfaderCurves();
const FaderCurveMap& channelFaderCurves();

// The trim knob's curve (128 linear gains, entry 0 silent) and the stage's fixed -14 dB factor.
const std::array<float, 128>& trimTable();
constexpr float TrimStageFactor = 0.19952624f;

} // namespace djfx
