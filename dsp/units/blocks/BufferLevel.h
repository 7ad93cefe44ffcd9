#pragma once

// Whether the block is silent enough to end a tail: 1 when count is 0 or below, or when every
// sample of channels 0 and 1 in [first, first + count) is within +-threshold; else 0. Only the
// front pair is looked at, also by the surround units.
int bufferIsBelowThreshold(float* const* channels, int count, int first, float threshold);
