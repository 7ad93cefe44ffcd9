#include "RiserSynth.h"

#include <dsp/wzParameterType.h>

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
