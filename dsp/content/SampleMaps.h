#pragma once

#include "dsp/content/X7ContentItem.h"

#include <cstdint>

class X7ContentCache;

// Number readers of map values. Both return the characters used.
// An integer, or a note name: C4 is 60, C-1 is 0, with '#' or 'b' after the letter.
int x7ParseNoteNumber(int& out, const char* text, int length);
// An optional minus sign, digits and one decimal point; an empty text gives 0 and -1.
int x7ParseFloat(float& out, const char* text, int length);

// Maps whose entries are ordered by low key, then low velocity; entries of equal position keep
// their file order.
class SampleMapSFZ : public SampleMap
{
public:
    SampleMapSFZ(const char* path, const char* text, int64_t length, X7ContentCache* cache);

    struct Region
    {
        int sampleStart = -1, sampleLength = 0;
        int lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
        int keyCenter = 60, transpose = 0;
        float keyTrack = 100.0f, tune = 0.0f, volume = 0.0f;
    };

private:
    void addRegion(const Region& region, const char* text, const char* folder, int folderLength,
                   X7ContentCache* cache);
};

class SampleMapHalion : public SampleMap
{
public:
    SampleMapHalion(const char* path, const uint8_t* bytes, int64_t length, X7ContentCache* cache);
};
