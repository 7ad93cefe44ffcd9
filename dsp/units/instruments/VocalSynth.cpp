#include "VocalSynth.h"

#include "tables/UnitTables.h"

#include <dsp/wzStreamInfo.h>

namespace {
constexpr int32_t PhonemeL = 17;
constexpr int32_t PhonemeAh = 9;
} // namespace

VocalSynth::VocalSynth(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VocalSynth);
    if (streamInfo && streamInfo->sampleRate() > 0.0f)
        m_inverseRate = 1.0f / streamInfo->sampleRate();
    for (PhonemeStep& step : m_steps)
        step = {0, 0, -1};
    m_steps[0] = {0, 10, PhonemeL};
    m_steps[1] = {80, 25, PhonemeAh};
}
