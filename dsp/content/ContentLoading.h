#pragma once

#include <cstdint>

class X7ContentCache;
class X7ContentItem;

namespace content {

// The one way units obtain files: a shared item from the cache when it holds one, else the
// file read as a sample, a sample map, a tuning table or raw bytes. A request starting with
// byte 0x01 renders Pro Tools regions into a WAV file of the session folder. quiet is a
// preview: samples are cut to their first 20 seconds (and not shared), an open failure is not
// reported and a shared result is not announced. The caller owns one reference to a result.
// Never on the audio thread.
X7ContentItem* load(X7ContentCache* cache, const char* request, bool share, bool quiet);

// Mixes frames first to end of a mono file into destination, every stride floats.
void renderRegionFile(const char* line, int first, int end, float* destination, int stride);

} // namespace content

// The 648-byte data of a tuning table item.
struct X7TuningTable
{
    int32_t count;
    int32_t reserved;
    // Per MIDI note (per scale degree for .scl): semitones off twelve-tone equal temperament.
    float deviation[128];
    char description[128];
};
