/*
 * Opens one decoder per track on first need, gives callers clones of it, and re-emits detection
 * signals with the track's identity attached. reader(), lengthInSamples() and sampleRate() go
 * through createReader(), so even a length or rate query may open the file. m_decoderMutex guards
 * the decoder of one object and openerMutex the opener common to all objects; where both are held,
 * m_decoderMutex is taken first.
 */
#include "engine/deck/track/ITrackData.h"

#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/track/CueData.h"

#include <stdexcept>

namespace {

std::mutex openerMutex;
ITrackData::DecoderOpener& decoderOpener()
{
    // Function-local, so the opener is constructed on first use whatever the order of static
    // initialisation.
    static ITrackData::DecoderOpener opener;
    return opener;
}

} // namespace

ITrackData::~ITrackData() = default;

void ITrackData::setDecoderOpener(DecoderOpener opener)
{
    std::lock_guard<std::mutex> lock(openerMutex);
    decoderOpener() = std::move(opener);
}

void ITrackData::setFileFactory(std::shared_ptr<veyFileFactory> factory)
{
    m_fileFactory = std::move(factory);
}

std::shared_ptr<veyAudioFormatReader> ITrackData::createReader()
{
    if (!m_fileFactory)
        return nullptr;
    // Held through the opening, so racing callers share one decoder instead of opening the file
    // twice. The mutex is not recursive: an opener must not call back into createReader() or
    // hasReaderSource() of the same object.
    std::lock_guard<std::mutex> lock(m_decoderMutex);
    if (!m_sharedDecoder) {
        DecoderOpener opener;
        {
            std::lock_guard<std::mutex> openerLock(openerMutex);
            // Copied out so that the opener runs without openerMutex; a slow opening then does not
            // block setDecoderOpener().
            opener = decoderOpener();
        }
        m_sharedDecoder = std::shared_ptr<veyAudioFormatReader>(
            opener ? opener(path()) : createAudioReader(m_fileFactory, path()));
    }
    return m_sharedDecoder;
}

void ITrackData::dropSharedDecoder()
{
    std::lock_guard<std::mutex> lock(m_decoderMutex);
    // Releases only this object's reference; a caller still holding the pointer from
    // createReader() keeps the old decoder alive.
    m_sharedDecoder.reset();
}

std::unique_ptr<veyAudioFormatReader> ITrackData::reader(bool allowCreate)
{
    if (!hasReaderSource() && !allowCreate)
        throw std::runtime_error("Reader creation not allowed here.");
    const std::shared_ptr<veyAudioFormatReader> decoder = createReader();
    return decoder ? decoder->clone() : nullptr;
}

bool ITrackData::hasReaderSource() const
{
    std::lock_guard<std::mutex> lock(m_decoderMutex);
    return bool(m_sharedDecoder);
}

qint64 ITrackData::lengthInSamples() const
{
    const std::shared_ptr<veyAudioFormatReader> decoder = const_cast<ITrackData*>(this)->createReader();
    return decoder ? qint64(decoder->lengthInFrames()) : 0;
}

double ITrackData::sampleRate() const
{
    const std::shared_ptr<veyAudioFormatReader> decoder = const_cast<ITrackData*>(this)->createReader();
    return decoder ? double(decoder->sampleRate()) : 44100.0;
}

ITrackDataSignalMapper::ITrackDataSignalMapper(const vey::refptr<ITrackData>& trackData)
    : m_trackData(trackData)
{
    if (!m_trackData)
        return;
    ITrackData* source = m_trackData.get();
    connect(source, &ITrackData::detectionStarted, this, &ITrackDataSignalMapper::onDetectionStarted);
    connect(source, &ITrackData::detectionFinished, this, &ITrackDataSignalMapper::onDetectionFinished);
    connect(source, &ITrackData::detectionStopped, this, &ITrackDataSignalMapper::onDetectionStopped);
    connect(source, &ITrackData::detectionProgress, this, &ITrackDataSignalMapper::onDetectionProgress);
    connect(source, &ITrackData::detectionError, this, &ITrackDataSignalMapper::onDetectionError);
}

ITrackDataSignalMapper::~ITrackDataSignalMapper()
{
    // The null signal and slot match every connection from the source to this mapper and leave
    // other receivers connected.
    if (m_trackData)
        disconnect(m_trackData.get(), nullptr, this, nullptr);
}

void ITrackDataSignalMapper::onDetectionStarted()
{
    emit detectionStarted(m_trackData->path());
}

void ITrackDataSignalMapper::onDetectionStopped()
{
    emit detectionStopped(m_trackData->universalId(), m_trackData->path());
}

void ITrackDataSignalMapper::onDetectionFinished(double bpm)
{
    emit detectionFinished(m_trackData->universalId(), m_trackData->path(), bpm);
}

void ITrackDataSignalMapper::onDetectionProgress(double progress)
{
    emit detectionProgress(m_trackData->universalId(), m_trackData->path(), progress);
}

void ITrackDataSignalMapper::onDetectionError()
{
    emit detectionError(m_trackData->universalId(), m_trackData->path());
}
