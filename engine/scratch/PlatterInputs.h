/*
 * Holds one byte per condition, all zero at the start and read by named index; the state handlers
 * test them in order to pick the next state.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The eighteen yes/no conditions from which the platter state machine picks its state.
struct PlatterInputs
{
    enum Index
    {
        playing = 0,
        playState3 = 1,
        layerActive = 2,
        playState1 = 3,
        playState2 = 4,
        resumedFrom2 = 5,
        resumedFrom3 = 6,
        motorOn = 7,
        atSpeed = 8,
        offSpeed = 9,
        nudged = 10,
        movingWhilePlaying = 11,
        nearlyStopped = 12,
        accelerating = 13,
        reverseUnderMotor = 14,
        steady = 15,
        movedWhileStopped = 16,
        slowingDown = 17,
        // Sizes the array, so it must stay one past the highest index.
        Count = 18,
    };

    bool operator[](int index) const { return values[static_cast<size_t>(index)] != 0; }

    std::array<uint8_t, Count> values{};
};
