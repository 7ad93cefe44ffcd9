#pragma once

#include "timestretch/ElastiqueKit.h"

// The kit over Rubber Band in real-time mode. Rubber Band does its work inside the
// feed call, so a block has no single steps.
int createRubberBandKit(std::unique_ptr<ElastiqueKit>& kit, int channels, float sampleRate, int mode,
                        float minimumCombinedFactor);
