#include "RiserSynth.h"

#include <dsp/wzParameterType.h>

const wzParameterTypeExp RiserSynth::SweepFrequency("Hz", nullptr, 25.0f, 10000.0f);
const wzParameterTypeExp RiserSynth::FilterFrequency("Hz", nullptr, 15.0f, 20000.0f);
const wzParameterTypeExp RiserSynth::LfoRate("Hz", nullptr, 0.1f, 30.0f);
const wzParameterTypeFloat RiserSynth::NoiseTune("%.2f Semi", nullptr, -24.0f, 12.0f);

namespace {
wzParameterTypeNote sweepNote(0, 120);
} // namespace

RiserSynth::RiserSynth(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_sweepBegin(UnitTables::RiserSynth, SweepFreqBeginRow, &sweepNote),
      m_sweepClose(UnitTables::RiserSynth, SweepFreqCloseRow, &sweepNote)
{
    installUnitTable(*this, UnitTables::RiserSynth);
}

const wzParameterDescription* RiserSynth::parameterInfo(int index)
{
    if (index == SweepFreqBeginRow || index == SweepFreqCloseRow) {
        const bool notes = value(SweepFreqNotesRow) > 0.5f;
        return (index == SweepFreqBeginRow ? m_sweepBegin : m_sweepClose).show(notes);
    }
    return wzDSP::parameterInfo(index);
}
