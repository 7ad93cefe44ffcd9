/*
 * Passes track ids on by writing them to a state property, after looking both properties up once
 * in the constructor.
 */
#include "library/analysis/AnalysisHelper.h"

#include "core/statetree/StateMap.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/TwoStateTranslator.h"

AnalysisHelper::AnalysisHelper(StateMap* stateMap)
{
    if (stateMap == nullptr)
        return;
    m_autoAnalysis = stateMap->findProperty("/Client/Preferences/AutoAnalysis");
    m_addTrackToAnalysisQueue = stateMap->findProperty("/Client/Librarian/Analyzer/AddTrackToAnalysisQueue");
}

AnalysisHelper::~AnalysisHelper() = default;

void AnalysisHelper::addTracks(const QVector<int64_t>& universalIds)
{
    if (universalIds.isEmpty() || !m_autoAnalysis || !m_addTrackToAnalysisQueue)
        return;
    // The preference is read on every call, so switching it takes effect with the next tracks
    // added. A property of another translator type gives null here and the ids are dropped.
    const auto autoAnalysis = translatorCast<TwoStateTranslator>(m_autoAnalysis);
    const auto addTracks = translatorCast<Int64ArrayTranslator>(m_addTrackToAnalysisQueue);
    if (!autoAnalysis || !addTracks || !autoAnalysis->state())
        return;
    addTracks->setArray(universalIds);
}
