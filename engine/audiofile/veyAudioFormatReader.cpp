/*
 * Gives the concrete readers their shared file, lock and channel handling, and picks a reader for
 * a path. The default channel reads are built on readInterleaved, so a reader has to supply only
 * that one and may override the others where it can do better. createAudioReader looks up the
 * lower-cased extension in a map built from one table, has the factory make the file and hands it
 * to the matching creator. A creator returns a reader that has already opened its file, or null.
 */
#include "engine/audiofile/veyAudioFormatReader.h"

#include "engine/audiofile/ffmpegFileReader.h"
#include "engine/audiofile/flacFileReader.h"
#include "engine/audiofile/oggFileReader.h"
#include "network/file/veyFileFactory.h"
#include "network/file/veyFileLocker.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

veyFormatReader::~veyFormatReader() = default;

veyAudioFormatReader::veyAudioFormatReader(vey::refptr<veyFile> file) : m_file(std::move(file)) {}

veyAudioFormatReader::~veyAudioFormatReader()
{
    // Concrete readers close and unlock in their own order; this catches anything left.
    if (m_lock)
        unlockWeakFile(m_lock);
}

// Default for formats without a choice of streams: the argument is ignored.
int veyAudioFormatReader::selectAudioStream(int)
{
    return 0;
}

bool veyAudioFormatReader::openFileAndLock()
{
    // The file is opened before the lock is taken, and a null file counts as a failure.
    if (!m_file || !m_file->open(veyFile::Read | veyFile::Raw))
        return false;
    try {
        m_lock = std::make_unique<veyFileLocker>(m_file, veyFileLock::SHARED);
    } catch (const std::exception& e) {
        qCWarning(lcFileFormats) << e.what() << m_file->fileName();
        // Taking the lock can throw; the file is closed again so that a failed call leaves nothing
        // open.
        m_file->close();
        return false;
    }
    return true;
}

void veyAudioFormatReader::unlockFile()
{
    if (m_lock)
        unlockWeakFile(m_lock);
}

// With unlockFirst the lock is given up before the file closes, otherwise after it. The last call
// handles a lock that is still held.
void veyAudioFormatReader::closeFileAndUnlock(bool unlockFirst)
{
    if (unlockFirst)
        unlockFile();
    if (m_file)
        m_file->close();
    unlockFile();
}

float* veyAudioFormatReader::scratch(size_t floats)
{
    // Grows only and is not cleared, so it may hold samples of an earlier read. A later call that
    // needs more can move the memory, so the pointer should not be kept.
    if (m_scratch.size() < floats)
        m_scratch.resize(floats);
    return m_scratch.data();
}

unsigned veyAudioFormatReader::readDeinterleaved(float** channels, uint64_t startFrame, unsigned numFrames,
                                                 unsigned channelsWanted)
{
    const unsigned source = numChannels();
    if (numFrames == 0 || source == 0)
        return 0;
    if (channelsWanted == 0)
        channelsWanted = source;
    float* buffer = scratch(size_t(numFrames) * source);
    // readInterleaved counts samples, and the division keeps whole frames only: 1501 samples of a
    // stereo file make 750 frames.
    const unsigned frames = readInterleaved(buffer, startFrame * source, numFrames * source) / source;
    if (frames > 0) {
        // Only channels the file has are copied; the rest are silence.
        const unsigned copied = std::min(channelsWanted, source);
        for (unsigned c = 0; c < copied; ++c) {
            float* out = channels[c];
            for (unsigned j = 0; j < frames; ++j)
                out[j] = buffer[c + size_t(j) * source];
        }
        // The silence covers all requested frames, not just those delivered; when nothing was
        // read, the channels are left alone.
        for (unsigned c = source; c < channelsWanted; ++c)
            std::fill(channels[c], channels[c] + numFrames, 0.0f);
    }
    return frames;
}

unsigned veyAudioFormatReader::readStereo(float** channels, uint64_t startFrame, unsigned numFrames)
{
    if (numFrames == 0)
        return 0;
    switch (numChannels()) {
    case 1: {
        // With one channel, frames and samples are the same number, so the read goes straight into
        // the left buffer and is then doubled.
        const unsigned n = readInterleaved(channels[0], startFrame, numFrames);
        std::memcpy(channels[1], channels[0], sizeof(float) * n);
        return n;
    }
    case 2:
        // A virtual call, so a reader with its own channel read is used directly, without the
        // scratch buffer.
        return readDeinterleaved(channels, startFrame, numFrames, 0);
    // Files with no channels or more than two give nothing here; there is no downmix.
    default:
        return 0;
    }
}

unsigned veyAudioFormatReader::readMono(float* destination, uint64_t startFrame, unsigned numFrames)
{
    const unsigned source = numChannels();
    if (numFrames == 0 || source == 0)
        return 0;
    float* buffer = scratch(size_t(numFrames) * source);
    const unsigned frames = readInterleaved(buffer, startFrame * source, numFrames * source) / source;
    // The mean of the channels, which cannot exceed the loudest one: 0.5 and 0.25 give 0.375.
    const float scale = 1.0f / float(source);
    for (unsigned j = 0; j < frames; ++j) {
        float sum = 0.0f;
        for (unsigned c = 0; c < source; ++c)
            sum += buffer[size_t(j) * source + c];
        destination[j] = sum * scale;
    }
    return frames;
}

veyFileFormats::veyFileFormats(std::shared_ptr<veyFileFactory> factory) : m_factory(std::move(factory))
{
    // A null factory is replaced by a default one, so fileFactory() has something to hand out.
    if (!m_factory)
        m_factory = std::make_shared<veyFileFactory>();
}

namespace {

using Creator = std::function<std::unique_ptr<veyAudioFormatReader>(vey::refptr<veyFile>)>;

// The readers open their file in the constructor, so isOpened() tells at once whether the file
// suits. A reader that failed is destroyed here, and its destructor closes the file.
template <class Reader> std::unique_ptr<veyAudioFormatReader> construct(vey::refptr<veyFile> file)
{
    auto reader = std::make_unique<Reader>(std::move(file));
    if (!reader->isOpened())
        return nullptr;
    return reader;
}

struct ReaderKind
{
    QStringList extensions;
    Creator creator;
};

// The one table of formats: both the lookup map and the list of registered extensions come from
// it, so a new format is added here. Keys must be lower case, as the lookup lowers the path's
// extension.
const std::vector<ReaderKind>& readerKinds()
{
    static const std::vector<ReaderKind> kinds{
        {{"ogg"}, makeOggFileReader},
        {{"flac", "oga"}, construct<flacFileReader>},
        {{"mp3", "m4a", "mp4", "aac", "aif", "aiff", "wav"}, makeFfmpegFileReader},
    };
    return kinds;
}

const std::unordered_map<std::string, Creator>& readerMap()
{
    // Built on the first call and then kept, so later lookups do not go through the table again.
    static const std::unordered_map<std::string, Creator> map = [] {
        std::unordered_map<std::string, Creator> m;
        for (const ReaderKind& kind : readerKinds()) {
            for (const QString& ext : kind.extensions)
                m.emplace(ext.toStdString(), kind.creator); // the first kind keeps an extension
        }
        return m;
    }();
    return map;
}

} // namespace

std::unique_ptr<veyAudioFormatReader> makeOggFileReader(vey::refptr<veyFile> file)
{
    return construct<oggFileReader>(std::move(file));
}

std::unique_ptr<veyAudioFormatReader> makeFfmpegFileReader(vey::refptr<veyFile> file)
{
    return construct<ffmpegFileReader>(std::move(file));
}

QStringList registeredReaderExtensions()
{
    QStringList all;
    for (const ReaderKind& kind : readerKinds())
        all += kind.extensions;
    return all;
}

// Returns null on any failure, be it an unknown extension, a missing factory, a file that could
// not be made or a reader that could not open it.
std::unique_ptr<veyAudioFormatReader> createAudioReader(const std::shared_ptr<veyFileFactory>& factory,
                                                        const QString& path)
{
    const int dot = path.lastIndexOf('.');
    // "Song.FLAC" gives "flac"; a path without a dot gives an empty extension, which is turned
    // down below.
    const QString extension = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    const auto& map = readerMap();
    const auto found = map.find(extension.toStdString());
    // Tested before the factory is asked, so no file is created for a format that has no reader.
    if (extension.isEmpty() || found == map.end()) {
        qCWarning(lcFileFormats) << "Failed to find a suitable reader for" << path;
        return nullptr;
    }
    if (!factory)
        return nullptr;
    vey::refptr<veyFile> file = factory->createFile(path.toUtf8().constData(), veyFileFactory::CacheFile);
    if (!file)
        return nullptr;
    // Ownership of the file reference passes to the reader; file must not be used after this.
    std::unique_ptr<veyAudioFormatReader> reader = found->second(std::move(file));
    if (!reader)
        qCDebug(lcFileFormats) << "Failed to create reader for file" << path;
    return reader;
}

std::unique_ptr<veyAudioFormatReader> createAudioReader(const veyFileFormats& formats, const QString& path)
{
    return createAudioReader(formats.fileFactory(), path);
}
