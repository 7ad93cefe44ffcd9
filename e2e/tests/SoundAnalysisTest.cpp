// The session's ears checked on the session's own tracks, decoded by FFmpeg alone: what the
// session then says of the player's sound is the player's doing, not the analysis's.
#include "e2e/tests/SoundAnalysis.h"
#include "e2e/tests/SessionTracks.h"
#include "engine/tests/fixtures/AudioFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>

using namespace session;

namespace {

// Turns each decoded frame into one left and one right float in the range -1 to 1, whatever the
// sample format. Interleaved formats keep both channels in data[0], so the index is i * channels +
// c; planar ones have a buffer per channel. Channels past the second are ignored, and a mono file
// leaves the right channel at zero.
Stereo decode(const QString& path)
{
    Stereo out;
    fixtures::decodeWithFfmpeg(path, [&out](const AVFrame& frame) {
        const auto format = AVSampleFormat(frame.format);
        const int channels = frame.ch_layout.nb_channels;
        for (int i = 0; i < frame.nb_samples; ++i) {
            float value[2] = {0.0f, 0.0f};
            for (int c = 0; c < std::min(channels, 2); ++c) {
                switch (format) {
                case AV_SAMPLE_FMT_S16:
                    value[c] = reinterpret_cast<const int16_t*>(frame.data[0])[i * channels + c] / 32768.0f;
                    break;
                case AV_SAMPLE_FMT_S16P:
                    value[c] = reinterpret_cast<const int16_t*>(frame.data[c])[i] / 32768.0f;
                    break;
                case AV_SAMPLE_FMT_S32:
                    // The division is done in double and narrowed afterwards, because a float
                    // cannot hold all 32-bit sample values exactly.
                    value[c] = float(reinterpret_cast<const int32_t*>(frame.data[0])[i * channels + c] /
                                     2147483648.0);
                    break;
                case AV_SAMPLE_FMT_FLT:
                    value[c] = reinterpret_cast<const float*>(frame.data[0])[i * channels + c];
                    break;
                case AV_SAMPLE_FMT_FLTP:
                    value[c] = reinterpret_cast<const float*>(frame.data[c])[i];
                    break;
                // An unhandled format still adds a zero sample per channel, so the length stays
                // right while the sound is silent.
                default:
                    break;
                }
            }
            out.left.push_back(value[0]);
            out.right.push_back(value[1]);
        }
    });
    return out;
}

// The sound at another speed, as a deck without key lock plays it.
Stereo atSpeed(const Stereo& sound, double speed)
{
    Stereo out;
    // Reads between samples i and i + 1 by linear interpolation. Stopping while at + 1 is still
    // below the length keeps i + 1 inside the vectors, and an empty sound gives an empty result.
    // The speed must be above zero or the loop would not advance. At 1.06, four seconds become
    // about 3.77.
    for (double at = 0.0; at + 1.0 < double(sound.frames()); at += speed) {
        const auto i = size_t(at);
        const float f = float(at - double(i));
        out.left.push_back(sound.left[i] * (1.0f - f) + sound.left[i + 1] * f);
        out.right.push_back(sound.right[i] * (1.0f - f) + sound.right[i + 1] * f);
    }
    return out;
}

Stereo joined(const Stereo& a, const Stereo& b)
{
    Stereo out = a;
    out.left.insert(out.left.end(), b.left.begin(), b.left.end());
    out.right.insert(out.right.end(), b.right.begin(), b.right.end());
    return out;
}

// Writes and decodes the tracks once for the whole suite, since the tests only read them.
// s_decoded follows the order of sessionTracks(), which the tests rely on when they take index 0
// or 1.
class SessionAnalysis : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        QString error;
        ASSERT_TRUE(writeSessionTracks(s_folder->path(), &error)) << error.toStdString();
        for (const SessionTrack& track : sessionTracks())
            s_decoded.push_back(decode(s_folder->filePath(track.relativePath)));
    }
    static void TearDownTestSuite()
    {
        // Decoding appends to this vector, so it has to be empty before the suite could be set up
        // again in the same process.
        s_decoded.clear();
        delete s_folder;
        s_folder = nullptr;
    }

protected:
    static QTemporaryDir* s_folder;
    static std::vector<Stereo> s_decoded;
};

QTemporaryDir* SessionAnalysis::s_folder = nullptr;
std::vector<Stereo> SessionAnalysis::s_decoded;

TEST_F(SessionAnalysis, HearsEachTracksToneTempoAndPosition)
{
    const std::vector<SessionTrack> tracks = sessionTracks();
    ASSERT_EQ(s_decoded.size(), tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        const SessionTrack& track = tracks[i];
        SCOPED_TRACE(track.relativePath.toStdString());
        ASSERT_NEAR(double(s_decoded[i].frames()), track.seconds * SampleRate, 0.1 * SampleRate);
        const Stereo part = s_decoded[i].slice(10 * SampleRate, 3 * SampleRate);
        // The search range is 15 % either side of the expected tone, for 440 Hz from 374 to 506.
        // The check after it is far tighter: 0.03 %, or about 0.13 Hz.
        const Tone tone = strongestTone(part.left, track.toneHz * 0.85, track.toneHz * 1.15, SampleRate);
        EXPECT_NEAR(tone.hz, track.toneHz, track.toneHz * 0.0003);
        EXPECT_NEAR(tone.amplitude, 0.25, 0.03);
        EXPECT_NEAR(tempoOfClicks(clickOnsets(part.mono(), SampleRate), SampleRate), track.bpm,
                    track.bpm * 0.0005);
        const std::vector<PositionReading> readings = trackPositions(part.right, SampleRate);
        // Without a minimum number of readings the loop below would pass on an empty list.
        ASSERT_GT(readings.size(), 50u);
        for (const PositionReading& r : readings)
            EXPECT_NEAR(r.seconds, 10.0 + double(r.frame) / SampleRate, 0.03);
        EXPECT_TRUE(backwardJumps(readings, 0.1, SampleRate).empty());
        EXPECT_TRUE(silentRuns(part, 256).empty());
    }
}

// A deck 6 % fast without key lock: pitch and tempo 6 % up (the position tone then reads
// faster too, which the session only uses at normal speed).
TEST_F(SessionAnalysis, HearsASpeedChange)
{
    // Track 0 has a 440 Hz tone and clicks at 120 BPM, so at 1.06 it should give 466.4 Hz and
    // 127.2 BPM.
    const Stereo fast = atSpeed(s_decoded[0].slice(5 * SampleRate, 4 * SampleRate), 1.06);
    const Tone tone = strongestTone(fast.left, 374.0, 560.0, SampleRate);
    EXPECT_NEAR(tone.hz, 440.0 * 1.06, 0.2);
    EXPECT_NEAR(tempoOfClicks(clickOnsets(fast.mono(), SampleRate), SampleRate), 127.2, 0.1);
}

// Two decks at once: each tone is found in its own range.
TEST_F(SessionAnalysis, HearsTwoDecksApart)
{
    // The second track is slowed by 120/126 to the tempo of the first, which takes its 330 Hz tone
    // to about 314.3 Hz. Its four seconds stretch to 4.2 and are cut to three, so that the sums
    // below stay within both sounds. The two search ranges do not overlap: one ends at 363 Hz, the
    // other starts at 374.
    const Stereo first = s_decoded[0].slice(5 * SampleRate, 3 * SampleRate);
    const Stereo second =
        atSpeed(s_decoded[1].slice(5 * SampleRate, 4 * SampleRate), 120.0 / 126.0).slice(0, 3 * SampleRate);
    Stereo mix = first;
    for (int64_t i = 0; i < mix.frames(); ++i) {
        mix.left[size_t(i)] += second.left[size_t(i)];
        mix.right[size_t(i)] += second.right[size_t(i)];
    }
    EXPECT_NEAR(strongestTone(mix.left, 374.0, 506.0, SampleRate).hz, 440.0, 0.1);
    EXPECT_NEAR(strongestTone(mix.left, 280.0, 363.0, SampleRate).hz, 330.0 * 120.0 / 126.0, 0.1);
}

// Two decks' kicks: on the beat together, a few ms apart, audibly apart (flamming), or on the
// off-beat.
TEST_F(SessionAnalysis, HearsHowFarApartTwoDecksKicksAre)
{
    struct Case
    {
        double apartSeconds;
        double worstApart; // as measured; -1: the beats come unevenly
    };
    // At 120 BPM a beat is 0.5 s and a quarter beat 0.125 s. Clicks 6 or 30 ms apart therefore
    // still count as one beat, while 0.25 s is half a beat and has to show up as uneven.
    const Case cases[] = {{0.0, 0.0}, {0.006, 0.006}, {0.03, 0.03}, {0.25, -1.0}};
    const Stereo first = s_decoded[0].slice(5 * SampleRate, 3 * SampleRate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apartSeconds);
        // Starting the slice earlier in the track makes the same clicks come later within it, by
        // apartSeconds.
        const Stereo second =
            s_decoded[0].slice(5 * SampleRate - int64_t(c.apartSeconds * SampleRate), 3 * SampleRate);
        std::vector<float> mix = first.mono();
        const std::vector<float> other = second.mono();
        for (size_t i = 0; i < mix.size(); ++i)
            mix[i] = 0.5f * (mix[i] + other[i]);
        const KickAlignment heard = kickAlignment(mix, SampleRate, 0.5);
        EXPECT_GE(heard.beats, 5);
        if (c.worstApart < 0.0) {
            EXPECT_GT(heard.uneven, 0);
        } else {
            EXPECT_EQ(heard.uneven, 0);
            EXPECT_NEAR(heard.worstApartSeconds, c.worstApart, 0.0015);
        }
    }
}

// A loop, a hot cue or a cue: the position goes back, by how much and to where is read.
TEST_F(SessionAnalysis, HearsJumpsBack)
{
    // One second at 120 BPM is two beats. Three copies in a row have two seams, and at each the
    // track position falls from about 11 s back to 10 s.
    const Stereo twoBeats = s_decoded[0].slice(10 * SampleRate, SampleRate);
    const Stereo looped = joined(joined(twoBeats, twoBeats), twoBeats);
    const std::vector<Jump> jumps = backwardJumps(trackPositions(looped.right, SampleRate), 0.3, SampleRate);
    ASSERT_EQ(jumps.size(), 2u);
    for (const Jump& jump : jumps) {
        EXPECT_NEAR(jump.back, 1.0, 0.03);
        // Readings across a seam are dropped, so the first one after it lies slightly past 10 s;
        // hence the wider tolerance.
        EXPECT_NEAR(jump.landing, 10.0, 0.1);
    }
}

TEST_F(SessionAnalysis, TellsGapsSoundAndSilence)
{
    // The gap's start and length are compared exactly below. That only works if the frames next to
    // the silence are not themselves zero in both channels, which would lengthen the run.
    const Stereo sound = s_decoded[0].slice(3 * SampleRate + 123, SampleRate);
    Stereo silence;
    silence.left.assign(SampleRate / 10, 0.0f);
    silence.right.assign(SampleRate / 10, 0.0f);
    const Stereo gapped = joined(joined(sound, silence), sound);
    const std::vector<Gap> gaps = silentRuns(gapped, 256);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].start, SampleRate);
    EXPECT_EQ(gaps[0].frames, SampleRate / 10);

    const Stereo quietThenLoud = joined(joined(silence, silence), sound);
    // The two silences last 0.2 s together, so sound should begin there, within 10 ms.
    EXPECT_NEAR(double(firstSound(quietThenLoud, 0.02f, SampleRate / 20)), SampleRate / 5, SampleRate / 100);
    EXPECT_EQ(firstSilence(quietThenLoud, 0.003f, SampleRate / 10), 0);
    // The track alone never stays quiet for a tenth of a second, which must give -1 and not a
    // frame.
    EXPECT_EQ(firstSilence(sound, 0.003f, SampleRate / 10), -1);
    // A sine of amplitude 0.25 has a mean square of 0.25² / 2, so an RMS of about 0.177. The
    // tolerance leaves room for what else is in the track.
    EXPECT_NEAR(rms(sound), std::sqrt(0.25 * 0.25 / 2.0), 0.02);
}

} // namespace
