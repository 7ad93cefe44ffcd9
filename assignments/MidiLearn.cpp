/*
 * Keeps the current learn result and sends the whole struct with each change, so listeners need no
 * second query.
 */
#include "assignments/MidiLearn.h"

namespace veyAssignments {
namespace Midi {

MidiLearn::MidiLearn(QObject* parent) : QObject(parent) {}

void MidiLearn::restart()
{
    m_messages.clear();
    // clear() alone keeps the capacity; this also asks for the memory back.
    m_messages.shrink_to_fit();
    m_result = LearnResult();
    emit newAnalysis(m_result);
}

void MidiLearn::startAnalyzeEncoderType()
{
    m_result.stage = AnalyzeEncoder;
    m_result.analyzingEncoder = 1;
    m_messages.clear();
    emit newAnalysis(m_result);
}

void MidiLearn::changeCurrentResult(LearnResult newResult)
{
    m_result = newResult;
    emit newAnalysis(m_result);
}

} // namespace Midi
} // namespace veyAssignments
