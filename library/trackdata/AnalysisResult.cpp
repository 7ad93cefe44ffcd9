/*
 * Settles which tempo and key a track keeps when the analyser and the file's tags disagree, using
 * nothing but the values passed in.
 */
#include "library/trackdata/AnalysisResult.h"

#include "engine/audiofile/BeatGrid.h"

#include <cmath>

namespace AnalysisResult {

double correctedTempo(double analysedBpm, double taggedBpm)
{
    // The order decides between ratios that both fit. Analysed 64 against tagged 128 fails up to
    // 4/3 (85.3) and matches at 2.
    static constexpr double Ratios[] = {0.5, 2.0 / 3.0, 0.75, 1.0, 1.25, 4.0 / 3.0, 2.0};
    for (const double ratio : Ratios) {
        const double candidate = analysedBpm * ratio;
        if (std::fabs(candidate - taggedBpm) <= 1.0)
            return candidate;
    }
    return taggedBpm;
}

bool correctGridTempo(BeatGrid& grid, double taggedBpm)
{
    // Written as a negation so that a NaN tempo is refused too.
    if (!(taggedBpm >= 1.0) || grid.anchors.anchors.size() != 2)
        return false;
    if (taggedBpm < 30.0 || taggedBpm > 250.0)
        return false;
    const double tempo = correctedTempo(grid.bpm(), taggedBpm);
    BeatAnchorCollection relaid = grid.anchors;
    relaid.setConstantTempo(tempo, grid.length, grid.sampleRate, grid.startOffset);
    grid.anchors.anchors = relaid.anchors;
    return true;
}

int keyAfterAnalysis(int trackKey, int analysedKey, bool importKeysFromSongs)
{
    if (analysedKey == -1)
        return trackKey;
    if (trackKey == -1 || (trackKey != analysedKey && !importKeysFromSongs))
        return analysedKey;
    return trackKey;
}

bool tempoDiffers(double a, double b)
{
    // Multiplying instead of dividing keeps two zeros from dividing by zero: 0 < 0 is false, so
    // they count as equal.
    return std::fmin(std::fabs(a), std::fabs(b)) < std::fabs(a - b) * 1e12;
}

} // namespace AnalysisResult
