/*
 * Describes the test tracks and computes their sound by formula. trackSample needs nothing but the
 * track, the channel and the frame, so samples can be asked for in any order and come out the same
 * each time. writeTracks hands it as a signal to an encoder chosen by the file's extension.
 * writeSessionTracks does this for the five tracks of sessionTracks(); stickTrack() isn't among
 * them and has to be passed to writeTracks separately.
 */
#include "e2e/tests/SessionTracks.h"

#include "engine/tests/fixtures/AudioFixtures.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace session {

namespace {

// A tone and a click together reach at most 0.25 + 0.45 = 0.70, so the clamp in trackSample
// doesn't cut these tracks.
constexpr double ToneLevel = 0.25;
constexpr double PositionLevel = 0.25;
constexpr double ClickLevel = 0.45;
constexpr double ClickSeconds = 0.006;

// A short bright tick: what a beat tracker and the session's onset search both pick up,
// far above the two tones.
double click(double sinceBeat)
{
    if (sinceBeat < 0.0 || sinceBeat >= ClickSeconds)
        return 0.0;
    // After 6 ms the decay is down to exp(-4), about 2%, and both sines have run whole cycles (18
    // and 48), so the click ends at zero without a step that would sound like another click.
    const double decay = std::exp(-sinceBeat / 0.0015);
    return ClickLevel * decay *
           (0.5 * std::sin(2.0 * M_PI * 3000.0 * sinceBeat) +
            0.5 * std::sin(2.0 * M_PI * 8000.0 * sinceBeat));
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. The fields left out take their defaults: first click at frame 0 and no tempo tag.
const SessionTrack& sunrise()
{
    static const SessionTrack track{QStringLiteral("Sunrise Tone.flac"),
                                    QStringLiteral("Sunrise Tone"),
                                    QStringLiteral("Test Oscillator"),
                                    440.0,
                                    120.0,
                                    40.0};
    return track;
}

// A beat is 60 / 126 s, exactly 21000 frames; offbeat() has the same tempo but starts its clicks
// elsewhere.
const SessionTrack& midnight()
{
    static const SessionTrack track{QStringLiteral("More/Midnight Clicks.mp3"),
                                    QStringLiteral("Midnight Clicks"),
                                    QStringLiteral("Pulse Unit"),
                                    330.0,
                                    126.0,
                                    40.0};
    return track;
}

// The shortest session track: its position tone ends at 800 + 25 * 30 = 1550 Hz.
const SessionTrack& harbour()
{
    static const SessionTrack track{QStringLiteral("Harbour Drift.wav"),
                                    QStringLiteral("Harbour Drift"),
                                    QStringLiteral("Wave Bench"),
                                    550.0,
                                    100.0,
                                    30.0};
    return track;
}

// Its first click is at frame 11025, about half a beat in, so a beat grid assumed to start at
// frame 0 would be clearly off. After 60 s the position tone reaches 2300 Hz.
const SessionTrack& offbeat()
{
    static const SessionTrack track{QStringLiteral("Tagged/Offbeat Pulse.flac"),
                                    QStringLiteral("Offbeat Pulse"),
                                    QStringLiteral("Grid Works"),
                                    660.0,
                                    126.0,
                                    60.0,
                                    0.25,
                                    true};
    return track;
}

// 0.4 s is still less than its beat of 0.469 s, which trackSample needs to keep the time before it
// free of clicks.
const SessionTrack& latecomer()
{
    static const SessionTrack track{QStringLiteral("Tagged/Latecomer Beat.mp3"),
                                    QStringLiteral("Latecomer Beat"),
                                    QStringLiteral("Grid Works"),
                                    590.0,
                                    128.0,
                                    40.0,
                                    0.4,
                                    true};
    return track;
}

std::vector<SessionTrack> sessionTracks()
{
    return {sunrise(), midnight(), harbour(), offbeat(), latecomer()};
}

// Its 495 Hz differs from the tones of all five session tracks, so the left channel tells it from
// them.
const SessionTrack& stickTrack()
{
    static const SessionTrack track{QStringLiteral("Stick Anthem.flac"),
                                    QStringLiteral("Stick Anthem"),
                                    QStringLiteral("Pocket Drive"),
                                    495.0,
                                    124.0,
                                    30.0};
    return track;
}

int16_t trackSample(const SessionTrack& track, int channel, int64_t frame)
{
    const double t = double(frame) / SampleRate;
    const double beat = track.beatSeconds();
    const double sinceFirst = t - track.firstBeat;
    // Time since the latest beat. Rounding down keeps it positive before the first click: with
    // offbeat() at frame 0, -0.25 s becomes 0.226 s, past the click's length and so silent. A
    // firstBeat of a full beat or more would bring clicks ahead of it.
    const double tick = click(sinceFirst - std::floor(sinceFirst / beat) * beat);
    // The phase is the integral of the rising pitch, hence the 0.5. Multiplying the momentary
    // pitch by t would make it rise at twice PositionRate, and positionForFrequency would read
    // wrong places.
    const double tone =
        channel == 0 ? ToneLevel * std::sin(2.0 * M_PI * track.toneHz * t)
                     : PositionLevel * std::sin(2.0 * M_PI * (PositionBase * t + 0.5 * PositionRate * t * t));
    // Clamping before the scaling keeps louder levels from overflowing 16 bits.
    return int16_t(std::lround(std::clamp(tone + tick, -1.0, 1.0) * 32767.0));
}

bool writeSessionTracks(const QString& folder, QString* error)
{
    return writeTracks(folder, sessionTracks(), error);
}

// Files are written in order up to the first failure; those already written stay. `error` must
// point to a string, as it is set without a check.
bool writeTracks(const QString& folder, const std::vector<SessionTrack>& tracks, QString* error)
{
    for (const SessionTrack& track : tracks) {
        const QString path = QDir(folder).filePath(track.relativePath);
        // Paths such as "Tagged/Offbeat Pulse.flac" need their folder made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const int frames = int(track.seconds * SampleRate);
        const fixtures::Signal signal = [&track](int channel, int64_t frame) {
            return trackSample(track, channel, frame);
        };
        const fixtures::Tags tags{track.title, track.artist,
                                  track.taggedBpm ? QString::number(track.bpm) : QString()};
        bool written = false;
        // The extension alone picks the format, and anything other than .flac or .wav becomes an
        // MP3.
        if (path.endsWith(QLatin1String(".flac")))
            written = fixtures::writeFlac(path, 2, frames, signal, tags, SampleRate);
        else if (path.endsWith(QLatin1String(".wav")))
            written =
                fixtures::writeWithFfmpeg(path, "wav", "pcm_s16le", 2, frames, signal, tags, SampleRate);
        else
            written =
                fixtures::writeWithFfmpeg(path, "mp3", "libmp3lame", 2, frames, signal, tags, SampleRate);
        if (!written) {
            *error = path;
            return false;
        }
    }
    return true;
}

} // namespace session
