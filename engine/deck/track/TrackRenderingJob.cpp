#include "deck/track/TrackRenderingJob.h"

#include "util/LoggingCategories.h"

#include <QDebug>

TrackRenderingJob::TrackRenderingJob(QString destinationPath, std::shared_ptr<veyAudioFormatReader> reader,
                                     double start, double end)
    : m_destinationPath(std::move(destinationPath)), m_reader(std::move(reader)), m_start(start), m_end(end)
{
    // The format registry offers readers only.
    qCWarning(lcFileFormats) << "Failed to find a suitable writer for"
                             << ".wav";
}

TrackRenderingJob::~TrackRenderingJob() = default;

void TrackRenderingJob::render()
{
    if (!m_reader || !hasWriter() || m_destinationPath.isEmpty()) {
        qWarning() << "TrackRenderingJob::render() Invalid rendering job!";
        emit renderingError();
    }
    emit finished();
}
