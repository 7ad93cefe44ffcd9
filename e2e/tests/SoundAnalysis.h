#pragma once

#include <cstdint>
#include <vector>

// What the session hears in a recording: pitch, tempo, level, where in a track a deck plays,
// and gaps.
namespace session {

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;

    int64_t frames() const { return int64_t(left.size()); }
    Stereo slice(int64_t from, int64_t count) const;
    std::vector<float> mono() const;
};

struct Tone
{
    double hz = 0.0;
    // Peak amplitude of the tone (a full-scale sine is 1).
    double amplitude = 0.0;
};

// The strongest tone between low and high Hz, refined between the analysis bins.
Tone strongestTone(const std::vector<float>& samples, double low, double high, int sampleRate);

// Frames at which the clicks start.
std::vector<int64_t> clickOnsets(const std::vector<float>& samples, int sampleRate);
// Tempo of evenly spaced clicks in BPM (a line through the onsets); 0 with fewer than four.
double tempoOfClicks(const std::vector<int64_t>& onsets, int sampleRate);

// How far apart two decks' clicks are heard when both play at the tempo of the beat. The
// clicks within a quarter beat of each other make one beat; worstApart is the widest such
// beat. Beats that come other than a beat apart (the decks' clicks a quarter beat or more
// apart, or only one deck heard) are counted in uneven.
struct KickAlignment
{
    int beats = 0;
    int uneven = 0;
    double worstApartSeconds = 0.0;
};
KickAlignment kickAlignment(const std::vector<float>& samples, int sampleRate, double beatSeconds);

double rms(const Stereo& sound);

struct Gap
{
    int64_t start = 0;
    int64_t frames = 0;
};
// Runs of at least minimumFrames frames in which both channels are exactly zero.
std::vector<Gap> silentRuns(const Stereo& sound, int64_t minimumFrames);

// First frame from which a channel goes beyond the level for a while (sound), or from which
// both stay below it for a while (silence); -1 when there is none.
int64_t firstSound(const Stereo& sound, float level, int64_t holdFrames);
int64_t firstSilence(const Stereo& sound, float level, int64_t holdFrames);

struct PositionReading
{
    // Centre of the analysed window, in frames of the analysed sound.
    int64_t frame = 0;
    // Seconds into the track.
    double seconds = 0.0;
};
// Where in the track the sound is, every hop, read from the position tone of the right
// channel (normal speed only). Readings across a jump are dropped.
std::vector<PositionReading> trackPositions(const std::vector<float>& right, int sampleRate);

struct Jump
{
    // Frame of the last reading before and the first after the jump.
    int64_t before = 0;
    int64_t after = 0;
    // Seconds into the track just after the jump.
    double landing = 0.0;
    // Track seconds skipped backwards (the time that passed minus the ground covered).
    double back = 0.0;
};
// Backward jumps of more than minimumBack seconds between consecutive readings.
std::vector<Jump> backwardJumps(const std::vector<PositionReading>& readings, double minimumBack,
                                int sampleRate);

} // namespace session
