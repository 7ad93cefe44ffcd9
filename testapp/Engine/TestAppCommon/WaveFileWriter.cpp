/*
 * Writes blocks of float samples to a WAV file through JUCE. Open creates the file and its writer,
 * Write and WriteBuffers append frames to it, and Close or the destructor finishes it. A non-null
 * writer in mState is what marks a file as open, and without one the write calls fail.
 */
#include "Engine/TestAppCommon/WaveFileWriter.h"

// These switches must stand before the JUCE include to have an effect on it.
#define JUCE_USE_FLAC 0
#define JUCE_USE_OGGVORBIS 0
#define JUCE_USE_MP3AUDIOFORMAT 0
#include <juce_audio_formats/juce_audio_formats.h>

#include <new>
#include <vector>

namespace QF {

struct LWaveFileWriter::State
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::File> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

RCPtr<LWaveFileWriter> LWaveFileWriter::Create()
{
    return RCPtr<LWaveFileWriter>(new (std::nothrow) LWaveFileWriter);
}

LWaveFileWriter::LWaveFileWriter() : mState(new State) {}

LWaveFileWriter::~LWaveFileWriter()
{
    Close();
}

bool LWaveFileWriter::IsOpen() const
{
    return mState->writer != nullptr;
}

// The previous file is closed first, so it is finished even if the new one cannot be opened.
QFRESULT LWaveFileWriter::Open(const String& path, uint32_t channels, int32_t bitsPerSample,
                               double sampleRate)
{
    Close();
    const juce::String name = juce::String::fromUTF8(path.GetCString());
    if (!juce::File::isAbsolutePath(name))
        return QF_E_FAIL;
    auto file = std::make_unique<juce::File>(name);
    // A JUCE file output stream continues at the end of an existing file, so the old one has to go
    // first.
    if (file->existsAsFile() && !file->deleteFile())
        return QF_E_FAIL;
    auto stream = std::make_unique<juce::FileOutputStream>(*file, 32768);
    if (stream->failedToOpen())
        return QF_E_FAIL;
    juce::StringPairArray metadata(false);
    juce::AudioFormatWriter* writer =
        mState->format.createWriterFor(stream.get(), sampleRate, channels, bitsPerSample, metadata, 0);
    if (!writer) {
        // Nothing of a refused file is left behind.
        stream.reset();
        file->deleteFile();
        return QF_E_FAIL;
    }
    stream.release(); // the writer owns it now
    mState->writer.reset(writer);
    mState->file = std::move(file);
    return QF_S_OK;
}

QFRESULT LWaveFileWriter::Write(const float* const* channels, int32_t channelCount, int32_t startSample,
                                int32_t frames)
{
    if (!mState->writer || channelCount < 0 || startSample < 0 || frames < 0)
        return QF_E_FAIL;
    // The buffer refers to the caller's samples without copying them and already includes the
    // offset, hence the 0 in the next call. With startSample 128 and 64 frames, samples 128 to 191
    // are written.
    juce::AudioBuffer<float> buffer(const_cast<float* const*>(channels), channelCount, startSample, frames);
    return mState->writer->writeFromAudioSampleBuffer(buffer, 0, frames) ? QF_S_OK : QF_E_FAIL;
}

QFRESULT LWaveFileWriter::WriteBuffers(const IArray<RCPtr<LIBuffer>>& buffers, int32_t startSample,
                                       int32_t frames)
{
    std::vector<const float*> channels;
    for (int32_t i = 0; i < buffers.GetCount(); ++i) {
        LIBuffer* b = buffers.GetData()[i].Get();
        // GetSize is in bytes: 4096 bytes hold 1024 floats, so start 512 with 512 frames fits and
        // 513 frames do not.
        if (!b || b->GetSize() / sizeof(float) < static_cast<uint32_t>(startSample + frames))
            return QF_E_FAIL;
        channels.push_back(static_cast<const float*>(b->GetData()));
    }
    return Write(channels.data(), static_cast<int32_t>(channels.size()), startSample, frames);
}

QFRESULT LWaveFileWriter::Close()
{
    // Destroying the writer completes the WAV header and closes the stream it owns. With nothing
    // open, both resets do nothing.
    mState->writer.reset();
    mState->file.reset();
    return QF_S_OK;
}

} // namespace QF
