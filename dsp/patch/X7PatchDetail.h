#pragma once

// The patch's helpers that more than one of its files use.

#include "dsp/patch/X7Patch.h"

// The patch's note records are as long as the longest 0x10 form (a sequencer's slice trigger,
// 44 bytes), zero past the fields it sets, so that every unit may read the form it knows.
static constexpr int kNoteRecordBytes = PartEvent::kSliceTriggerBytes;
