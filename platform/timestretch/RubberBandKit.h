#pragma once

#include "platform/timestretch/ElastiqueKit.h"

// The kit over Rubber Band in real-time mode. Rubber Band does its work inside the
// feed call, so a block has no single steps.
int createRubberBandKit(std::unique_ptr<ElastiqueKit>& kit, int channels, float sampleRate, int mode,
                        float minimumCombinedFactor);

// The time-stretching library's one-time set-up for the given processor features (-1: all).
// Rubber Band needs none.
inline void setUpTimeStretching(int /*processorFeatures*/) {}
