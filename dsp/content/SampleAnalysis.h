#pragma once

#include "dsp/content/X7ContentItem.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// One hop of the mono signal: its peak, nine octave-band energies (63 Hz to 16 kHz), the log
// envelope, its attack and the position of a slice found at this hop (0 when none).
struct AnalysisFrame
{
    float peak;
    float bands[9];
    float env;
    float att;
    int32_t slicePosition;
};

// One slice of a beat analysis, as stored in a 'B3ta' record (15 little-endian words).
struct BeatSliceEntry
{
    float value;
    int32_t onset;
    int32_t start;
    float bands[9];
    // The slice peak; in the final entry, the tempo.
    float peak;
    int32_t padGroup;
    // 1 low, 2 mid, 4 high, 8 long; 0 too quiet.
    int32_t flags;
};
static_assert(sizeof(BeatSliceEntry) == 60, "a stored slice is 60 bytes");

// The tempo search's bookkeeping. An onset: position (frames), weight and the band energies
// around it.
struct BeatOnset
{
    int32_t position;
    float strength;
    float snapshot[8];
};
// A bar hypothesis: grid offset and period (frames), best grid fit and gathered weight.
struct TempoCandidate
{
    double start, period, score, weight;
};
namespace beatgrid {
constexpr int MaxCandidates = 16;
// 1 when the onsets up to index last lie on the grid of the unit from start, 0 at half a unit
// off (weighted mean phase error e gives 1 - 4e, not below 0).
double gridFitScore(const std::vector<BeatOnset>& onsets, size_t last, double start, double unit);
// The best grid fit of the period split into 8, 12, 16 or 24.
double subdivisionFit(const std::vector<BeatOnset>& onsets, size_t last, double start, double period);
// Merges into a candidate of the same offset within 3% of the period, else appends while
// fewer than MaxCandidates exist; false when the candidate was dropped.
bool addCandidate(std::vector<TempoCandidate>& candidates, double start, double period, double score,
                  double weight);
// Adds the period when its subdivision fit reaches 0.35.
bool testSubdivisions(std::vector<TempoCandidate>& candidates, const std::vector<BeatOnset>& onsets,
                      size_t last, double start, double period, double weight);
} // namespace beatgrid

// The slices, tempo and drum pad groups of a sample, so that instruments can play it in time.
// The constructor runs the whole analysis synchronously on a mono copy of the sample.
class BeatAnalysis : public Sample::Metadata
{
public:
    static constexpr int EntryBytes = 60;
    enum SliceFlags
    {
        Low = 1,
        Mid = 2,
        High = 4,
        Long = 8
    };

    // Analyses; the caller makes the record the head of the sample's list.
    BeatAnalysis(const float* mono, const Sample& sample, Metadata* next, bool matchFileTempo);
    // A record restored from a sample file: the slice table and its tempo only.
    BeatAnalysis(Metadata* next, const uint8_t* record, int32_t size);
    // An empty record for running the pipeline step by step.
    BeatAnalysis(Metadata* next, int32_t length);

    void computeBandEnergies(const float* mono, int32_t count, float sampleRate);
    void computeEnvelope();
    void detectSlices(const float* mono, float sampleRate);
    void detectTransients(const float* mono, float sampleRate);
    void classifySlices();
    // The frames and slices as text tables, for tuning the analysis; written only while a
    // debug stream is attached.
    void dumpCsv() const;

    const uint8_t* getRecord(uint32_t& tagOut, int32_t& sizeOut) const override;

    int32_t roleKick = 0, roleSnare = 0, roleHat = -1, roleOpenHat = -1;
    int32_t padSlots[12];
    std::vector<AnalysisFrame> frames;
    int32_t frameCount = 0;
    float peak = 0.0f;
    float maxAttack = 0.0f;
    int32_t length = 0;
    int32_t hop = 0;
    std::vector<BeatSliceEntry> slices;
    int32_t sliceCount = 0;
    float tempo = 0.0f;
    float lengthTempo = 0.0f;
    // Not owned; null in the player.
    std::FILE* debugStream = nullptr;

private:
    void setOnlyEnds();
    mutable std::vector<uint8_t> m_record;
};

// The pitch period of a mono sample every 256 frames, for pitch-synchronous splicing.
class PitchAnalysis : public Sample::Metadata
{
public:
    static constexpr int Hop = 256;
    // Analyses frames of mono; the caller makes the record the head of the sample's list.
    PitchAnalysis(const float* mono, int32_t frames, Metadata* next, float sampleRate);
    // A track restored from a sample file.
    PitchAnalysis(Metadata* next, const uint8_t* record, int32_t size, bool swap);
    const uint8_t* getRecord(uint32_t& tagOut, int32_t& sizeOut) const override;
    int trackCount() const { return int(m_record.size() / 8) - 1; }
    // The period at a frame position, interpolated towards the next entry unless the entry's
    // negative confidence marks a jump there.
    float periodAt(double position) const;
    float period(int entry) const;
    float confidence(int entry) const;

protected:
    std::vector<uint8_t> m_record;
};

// Moves a loop end (in/out) to where the signal best mirrors itself around it, searching the
// last quarter of the region or 50 ms; returns the crossfade fraction, 0 when the region is
// shorter than three windows. mono may be null: the sample is read then.
float findLoopEnd(const float* mono, const Sample& sample, int32_t start, int32_t& end, float sampleRate,
                  int32_t window);

// Frames of mono from interleaved int16 (scaled by 1/32768) or float data.
std::vector<float> mixToMono(const void* data, int bits, int channels, int32_t frames);
