#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The tracks of the session, written by the test: a steady tone on the left channel, a
// position tone on the right whose pitch rises at a fixed rate through the track (so that
// the recording tells where in the track a deck plays), and a click on every beat on both.
namespace session {

constexpr int SampleRate = 44100;
// The position tone: PositionBase Hz at the track's start, PositionRate Hz more each second.
constexpr double PositionBase = 800.0;
constexpr double PositionRate = 25.0;

struct SessionTrack
{
    // Relative to the session folder.
    QString relativePath;
    QString title;
    QString artist;
    double toneHz;
    double bpm;
    double seconds;
    // Where the first click is (the later ones follow a beat apart), and whether the file
    // carries its tempo as a tag.
    double firstBeat = 0.0;
    bool taggedBpm = false;

    double beatSeconds() const { return 60.0 / bpm; }
};

// 440 Hz at 120 BPM, FLAC, in the session folder itself.
const SessionTrack& sunrise();
// 330 Hz at 126 BPM, MP3, one folder further down.
const SessionTrack& midnight();
// 550 Hz at 100 BPM, WAV, in the session folder.
const SessionTrack& harbour();
// 660 Hz at 126 BPM tagged, FLAC, its first beat at 0.25 s, a minute long, one folder down.
const SessionTrack& offbeat();
// 590 Hz at 128 BPM tagged, MP3, its first beat at 0.4 s, beside it.
const SessionTrack& latecomer();
std::vector<SessionTrack> sessionTracks();
// 495 Hz at 124 BPM, FLAC: the track on the DJ's USB drive, not in the session folder.
const SessionTrack& stickTrack();

// The sample of a channel at a frame, as written into the track's file.
int16_t trackSample(const SessionTrack& track, int channel, int64_t frame);
// Writes every track below the folder; false with the failing file in error.
bool writeSessionTracks(const QString& folder, QString* error);
bool writeTracks(const QString& folder, const std::vector<SessionTrack>& tracks, QString* error);

// Seconds into a track that a position tone of the frequency stands for (at normal speed).
inline double positionForFrequency(double hz)
{
    return (hz - PositionBase) / PositionRate;
}

} // namespace session
