#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct AVFrame;

// Small audio files written by the tests themselves with the encoders of the decoding
// libraries. Samples are a fixed 16-bit signal, so lossless decodes can be checked exactly.
namespace fixtures {

int16_t sampleAt(int channel, int64_t frame);
// The float a 16-bit-exact decoder gives for a sample (value / 32767).
float expectedFloat(int channel, int64_t frame);

bool writeFlac(const QString& path, int channels, int frames, int sampleRate = 44100, bool ogg = false,
               int blockSize = 4096);
// A 16-bit FLAC file of a signal of the test's own (full scale is 32767).
using Signal = std::function<int16_t(int channel, int64_t frame)>;
bool writeFlacSignal(const QString& path, int channels, int frames, const Signal& signal,
                     int sampleRate = 44100);
// serial tells the logical bitstream; appending a second one makes a chained file.
bool writeVorbis(const QString& path, int channels, int frames, int sampleRate = 44100, int serial = 1,
                 bool append = false);
// Through FFmpeg's muxers and encoders (e.g. "wav"/"pcm_s16le", "mp3"/"libmp3lame",
// "adts"/"aac", "ipod"/"aac"). muxerOptions like "write_xing=0"; videoFirst puts a
// short video stream before the audio.
bool writeWithFfmpeg(const QString& path, const char* muxer, const char* encoder, int channels, int frames,
                     int sampleRate = 44100, const char* muxerOptions = nullptr, bool videoFirst = false);
// Decodes the file's main audio stream from the start with FFmpeg alone, as a bare program
// would, handing each decoded frame to onFrame; false when it does not open.
bool decodeWithFfmpeg(const QString& path, const std::function<void(const AVFrame&)>& onFrame);
// A sine of the given frequency, one channel copied to all, for listening checks.
std::vector<float> sine(double frequency, double sampleRate, int frames, float amplitude = 0.5f);

} // namespace fixtures
