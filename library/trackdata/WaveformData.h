#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// One waveform of a track as the analyser delivers it and the performance data stores it:
// fixed-size entries (3 bytes for the overview, 6 for the high-resolution waveform), the number
// the complete waveform has, a scale and a summary entry.
struct WaveformData
{
    static constexpr int OverviewEntrySize = 3;
    static constexpr int HighResolutionEntrySize = 6;

    explicit WaveformData(int entrySize) : entrySize(entrySize), summaryEntry(size_t(entrySize), 0) {}

    void clear()
    {
        totalEntries = 0;
        scale = 70.0;
        entries.clear();
        std::fill(summaryEntry.begin(), summaryEntry.end(), uint8_t(0));
    }
    size_t entryCount() const { return entries.size() / size_t(entrySize); }

    int entrySize;
    uint32_t totalEntries = 0;
    double scale = 70.0;
    // entryCount() * entrySize bytes.
    std::vector<uint8_t> entries;
    std::vector<uint8_t> summaryEntry;
};

// Append one waveform blob (or analyser chunk) to the waveform; chunks fill it up to its total.
// A blob that ends before its summary entry changes nothing.
void readHighResolutionWaveform(WaveformData& waveform, const QByteArray& blob);
void readOverviewWaveform(WaveformData& waveform, const QByteArray& blob);

// The blob of a complete waveform, as the performance data stores it (before compression).
QByteArray writeWaveform(const WaveformData& waveform);

// qUncompress with a bound: a declared size above 256 MiB is refused (empty result, warning)
// before anything is allocated. Corrupt data gives empty bytes, as qUncompress does.
QByteArray uncompressBlob(const QByteArray& compressed);
