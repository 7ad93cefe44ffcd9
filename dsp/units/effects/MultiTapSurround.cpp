#include "MultiTapSurround.h"

namespace {
constexpr int kTapRows[MultiTapSurround::Taps] = {10, 15, 20, 25, 30};
} // namespace

MultiTapSurround::MultiTapSurround(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo)
{
    m_delayType.setSquared(true);
    installUnitTable(*this, UnitTables::MultiTapSurround);
}

const wzParameterDescription* MultiTapSurround::parameterInfo(int index)
{
    const bool synced = value(0) >= 0.5f;
    if (index == 1) {
        m_delayType.setSixteenths(synced);
        m_delayType.setMaximum(synced ? 16.0f : 4.0f);
        return m_delay.show(true);
    }
    for (int tap = 0; tap < Taps; ++tap) {
        if (index != kTapRows[tap])
            continue;
        const float master = value(1);
        wzParameterTypeDelay& type = m_tapTypes[tap];
        type.setSixteenths(synced);
        type.setMaximum(master < 0.0f ? (synced ? 16.0f : 4.0f)
                        : synced      ? 16.0f * master
                                      : 4.0f * master * master);
        return m_taps[tap].show(true);
    }
    return X7Effect::parameterInfo(index);
}
