#pragma once

#include <engine/audiofile/veyAudioFormatReader.h>

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

// Audio files written into a temporary folder and opened as the player opens them: the reader
// is picked by the extension.
class AudioFileTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    std::unique_ptr<veyAudioFormatReader> open(const QString& name)
    {
        return createAudioReader(formats, path(name));
    }

    QTemporaryDir dir;
    veyFileFormats formats;
};

// The interleaved samples a reader delivers for one request; a sample it does not write would
// show as -9.
inline std::vector<float> readAll(veyAudioFormatReader& reader, uint64_t startSample, unsigned samples)
{
    std::vector<float> out(samples, -9.0f);
    out.resize(reader.readInterleaved(out.data(), startSample, samples));
    return out;
}
