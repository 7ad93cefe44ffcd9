#pragma once

// The patch's helpers that more than one of its files use.

#include "dsp/patch/X7Patch.h"

#include <cstdint>
#include <cstring>

// The patch's note records are as long as the longest 0x10 form (a sequencer's slice trigger,
// 44 bytes), zero past the fields it sets, so that every unit may read the form it knows.
static constexpr int kNoteRecordBytes = PartEvent::kSliceTriggerBytes;

// A note-on in the record form the parts read: the note and velocity, the patch's transpose and
// the zone's gain.
inline void fillNoteRecord(uint8_t* record, uint8_t note, uint8_t velocity, int32_t transpose, float gain)
{
    record[0] = 16;
    record[1] = note;
    record[2] = velocity;
    std::memcpy(record + 4, &transpose, 4);
    std::memcpy(record + 12, &gain, 4);
}
