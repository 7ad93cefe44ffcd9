/*
 * Sets up the multi-tap delay for surround by handing the MultiTapDelay constructor its table, a
 * layout and six presets of 25 values; all processing is inherited.
 */
#include "dsp/units/effects/MultiTapSurround.h"

namespace {

// Per tap: on, delay, level, pan, rear; kept as stored, pan 1.1 of "Four Taps" included.
const float kSurroundPresets[6][25] = {
    {1, 0.25f, 1, 0.5f,  0.5f, 1, 0.375f, 1, 0.5f, 0.5f, 1,    0.625f, 1,
     0, 0.5f,  1, 0.75f, 1,    1, 0.5f,   1, 1,    1,    0.5f, 0.5f},
    {1, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f},
    {1, 0.5f, 1, 0, 0.5f, 1, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f},
    {1,    0.667f, 1, 0.5f, 0.5f, 1,    1,    1, 0.5f, 0.5f, 0,    1,   1,
     0.5f, 0.5f,   0, 1,    1,    0.5f, 0.5f, 0, 1,    1,    0.5f, 0.5f},
    {1, 0.25f, 1, 0, 0, 1, 0.5f, 1, 0.5f, 0, 1, 0.75f, 1, 1, 0, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f},
    {1, 0.25f, 1, 0, 0, 1, 0.5f, 1, 1.1f, 0, 1, 0.75f, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0.5f},
};

} // namespace

// The presets go in as a bare pointer to the first float, which drops the array's shape; the 6 and
// 25 that follow repeat it and must change with the array.
MultiTapSurround::MultiTapSurround(vey::INode* parent, wzStreamInfo* streamInfo)
    : MultiTapDelay(
          parent, streamInfo,
          Layout{&UnitTables::MultiTapSurround, 9, 5, 8, 7, 34, &kSurroundPresets[0][0], 6, 25, 36, 37, true})
{
}
