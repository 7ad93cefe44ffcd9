#pragma once

#include "core/statetree/Property.h"

#include <QVector>

#include <cstdint>

class StateMap;

// Hands tracks that library jobs added over to automatic analysis: their ids go to the
// analyser's add-tracks property when the "AutoAnalysis" preference is on.
class AnalysisHelper
{
public:
    // Without a state map (or without either property) addTracks does nothing.
    explicit AnalysisHelper(StateMap* stateMap);
    virtual ~AnalysisHelper();

    void addTracks(const QVector<int64_t>& universalIds);

private:
    vey::refptr<Property> m_autoAnalysis;
    vey::refptr<Property> m_addTrackToAnalysisQueue;
};
