#include "e2e/tests/SessionTracks.h"

#include "engine/tests/fixtures/AudioFixtures.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace session {

namespace {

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
    const double decay = std::exp(-sinceBeat / 0.0015);
    return ClickLevel * decay *
           (0.5 * std::sin(2.0 * M_PI * 3000.0 * sinceBeat) +
            0.5 * std::sin(2.0 * M_PI * 8000.0 * sinceBeat));
}

} // namespace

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

std::vector<SessionTrack> sessionTracks()
{
    return {sunrise(), midnight()};
}

int16_t trackSample(const SessionTrack& track, int channel, int64_t frame)
{
    const double t = double(frame) / SampleRate;
    const double beat = track.beatSeconds();
    const double tick = click(t - std::floor(t / beat) * beat);
    const double tone =
        channel == 0 ? ToneLevel * std::sin(2.0 * M_PI * track.toneHz * t)
                     : PositionLevel * std::sin(2.0 * M_PI * (PositionBase * t + 0.5 * PositionRate * t * t));
    return int16_t(std::lround(std::clamp(tone + tick, -1.0, 1.0) * 32767.0));
}

bool writeSessionTracks(const QString& folder, QString* error)
{
    for (const SessionTrack& track : sessionTracks()) {
        const QString path = QDir(folder).filePath(track.relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        const int frames = int(track.seconds * SampleRate);
        const fixtures::Signal signal = [&track](int channel, int64_t frame) {
            return trackSample(track, channel, frame);
        };
        const fixtures::Tags tags{track.title, track.artist};
        const bool written =
            path.endsWith(QLatin1String(".flac"))
                ? fixtures::writeFlac(path, 2, frames, signal, tags, SampleRate)
                : fixtures::writeWithFfmpeg(path, "mp3", "libmp3lame", 2, frames, signal, tags, SampleRate);
        if (!written) {
            *error = path;
            return false;
        }
    }
    return true;
}

} // namespace session
