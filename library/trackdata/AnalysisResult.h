#pragma once

class BeatGrid;

// What a finished analysis changes in a track, kept apart from the track-data object so the
// rules can be checked without a database.
namespace AnalysisResult {

// Analysers often lock onto half, double or a simple ratio of the tempo the file's tags carry.
// The first of 1/2, 2/3, 3/4, 1, 5/4, 4/3 and 2 times the analysed tempo that lies within 1 BPM
// of the tagged tempo wins; when none does, the tagged tempo itself.
double correctedTempo(double analysedBpm, double taggedBpm);

// Relays a two-anchor grid at correctedTempo() when the tagged tempo is a plausible one
// (30 to 250 BPM). A tagged tempo below 1 means the tags carry none. Returns whether the grid
// was relaid.
bool correctGridTempo(BeatGrid& grid, double taggedBpm);

// The key the track should hold after an analysis found analysedKey (-1 for none): a key from
// the file's tags is kept when importKeysFromSongs is set.
int keyAfterAnalysis(int trackKey, int analysedKey, bool importKeysFromSongs);

// Whether an analysed tempo differs from the stored one beyond rounding noise (relative 1e-12).
bool tempoDiffers(double a, double b);

} // namespace AnalysisResult
