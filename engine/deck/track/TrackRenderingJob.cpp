/*
 * Copies a region of an audio reader into a WAV file, chunk by chunk, and reports its course
 * through signals. The constructor only decides from the file suffix whether the job can be
 * written; render() checks the job, and writeRegion() validates the region, opens reader and file,
 * and runs the copy loop. Stopping is cooperative: the loop asks its thread for an interruption
 * request before each chunk. Each path through render() ends with finished(), whatever was
 * reported before it.
 */
#include "engine/deck/track/TrackRenderingJob.h"

#include "engine/audiofile/veyAudioFormatReader.h"
#include "dsp/content/X7WaveWriter.h"
#include "dsp/patch/X7File.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

TrackRenderingJob::TrackRenderingJob(QString destinationPath, std::shared_ptr<veyAudioFormatReader> reader,
                                     double start, double end)
    : m_destinationPath(std::move(destinationPath)), m_reader(std::move(reader)), m_start(start), m_end(end)
{
    // Nothing is opened here. An unsuitable suffix is only logged and remembered, and render()
    // later turns it into an error.
    m_hasWriter = m_destinationPath.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
    if (!m_hasWriter) {
        const int dot = m_destinationPath.lastIndexOf(QLatin1Char('.'));
        qCWarning(lcFileFormats) << "Failed to find a suitable writer for"
                                 << (dot < 0 ? QString() : m_destinationPath.mid(dot)).toUtf8().constData();
    }
}

TrackRenderingJob::~TrackRenderingJob() = default;

// An invalid job emits renderingError and finished without renderingStarted. An interrupted one
// emits renderingStarted and finished, with neither renderingFinished nor renderingError between
// them.
void TrackRenderingJob::render()
{
    if (!m_reader || !hasWriter() || m_destinationPath.isEmpty()) {
        qWarning() << "TrackRenderingJob::render() Invalid rendering job!";
        emit renderingError();
        emit finished();
        return;
    }
    emit renderingStarted();
    bool interrupted = false;
    if (writeRegion(interrupted)) {
        // A stopped rendering is not a finished one, and its owner no longer listens.
        if (!interrupted)
            emit renderingFinished();
    } else {
        emit renderingError();
    }
    emit finished();
}

bool TrackRenderingJob::writeRegion(bool& interrupted)
{
    // The difference is floored, not each end: 10.6 to 20.5 gives 9 frames starting at frame 10.
    // An end that is not finite makes the span 0, which the check below refuses together with
    // reversed regions.
    const double span = std::isfinite(m_start) && std::isfinite(m_end) ? std::floor(m_end - m_start) : 0.0;
    const int64_t first = std::isfinite(m_start) ? int64_t(std::floor(m_start)) : 0;
    if (span < 1.0) {
        qWarning() << "TrackRenderingJob::render() Will not render loop of 0 samples!";
        return false;
    }
    if (!m_reader->isOpened() && !m_reader->open()) {
        qWarning() << "TrackRenderingJob::render() Invalid rendering job!";
        return false;
    }
    const int channels = int(m_reader->numChannels());
    const int rate = int(m_reader->sampleRate());
    // The 32-bit sizes of a RIFF file bound what one file can hold.
    const double maxFrames = channels > 0 ? double(0xFFFFFFFEll / (3ll * channels) - 16) : 0.0;
    // Three bytes per sample: stereo allows 4294967294 / 6 - 16 = 715827866 frames. The test is
    // made on the double, before the cast to an integer, because converting a value out of range
    // is undefined. Zero channels give a limit of 0 and end here too.
    if (span > maxFrames) {
        qWarning() << "TrackRenderingJob::render() Will not render loop of" << span
                   << "samples: too long for a WAV file!";
        return false;
    }
    const int64_t frames = int64_t(span);

    X7File* file = channels > 0 && rate > 0 ? x7OpenFile(m_destinationPath.toUtf8().constData(), 1) : nullptr;
    X7WaveWriter writer(file, true);
    // The null test stands first, so no header is written through a writer without a file.
    if (!file || !writer.writeHeader(channels, rate) || !writer.beginData()) {
        qWarning() << "TrackRenderingJob::render() Couldn't initialize writer for destination file!";
        return false;
    }

    // The cap keeps the unsigned length positive as int64_t.
    const int64_t trackFrames =
        int64_t(std::min<uint64_t>(m_reader->lengthInFrames(), uint64_t(INT64_MAX / 16)));
    std::vector<float> chunk(size_t(ChunkFrames) * size_t(channels));
    bool written = true;
    for (int64_t done = 0; done < frames && written;) {
        // Checked once per chunk, so a stop takes effect after at most one more read and write.
        if (QThread::currentThread()->isInterruptionRequested()) {
            interrupted = true;
            break;
        }
        // The last chunk may be shorter: 100000 frames go out as 44100, 44100 and 11800.
        const int64_t n = std::min<int64_t>(ChunkFrames, frames - done);
        std::fill(chunk.begin(), chunk.begin() + n * channels, 0.0f);
        // Only the part of the chunk that lies inside the track is read; the rest is silence.
        const int64_t from = std::max<int64_t>(first + done, 0);
        const int64_t to = std::min<int64_t>(first + done + n, trackFrames);
        // With first = -1000 the first chunk has from = 0 and to = 43100, and the data lands 1000
        // frames into the buffer, behind silence. A chunk wholly outside the track has to <= from
        // and reads nothing.
        if (to > from) {
            float* at = chunk.data() + (from - first - done) * channels;
            // Offset and count are in single samples, hence the factor of channels on both.
            m_reader->readInterleaved(at, uint64_t(from) * uint64_t(channels),
                                      unsigned((to - from) * channels));
        }
        written = writer.write(chunk.data(), n * channels);
        done += n;
        emit renderingProgress(double(done) / double(frames));
    }
    // The calls stand left of &&, so the data is ended and the file closed even after a failed
    // write or an interruption.
    written = writer.endData() && written;
    written = writer.close() && written;
    if (!written)
        qWarning() << "TrackRenderingJob::render() Couldn't write destination file!";
    return written;
}
