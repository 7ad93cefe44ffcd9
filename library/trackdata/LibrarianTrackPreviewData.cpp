#include "trackdata/LibrarianTrackPreviewData.h"

#include "audiofile/veyAudioFormatReader.h"
#include "deck/track/CueData.h"
#include "library/Librarian.h"
#include "tables/PerformanceData.h"
#include "trackdata/LibrarianTrackData.h"
#include "util/LoggingCategories.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <stdexcept>

namespace {

QByteArray uncompressed(const librarian::Blob& blob)
{
    return uncompressBlob(QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size())));
}

} // namespace

LibrarianTrackPreviewData::LibrarianTrackPreviewData(const std::shared_ptr<librarian::Librarian>& librarian,
                                                     const QString& path, qint64 trackId,
                                                     std::shared_ptr<veyFileFactory> fileFactory)
    : m_path(path), m_librarian(librarian),
      m_changeObserver(std::make_shared<LibrarianTrackDataTrackChangeObserver>()), m_cueData(new CueData()),
      m_trackId(trackId)
{
    setFileFactory(std::move(fileFactory));
    if (QCoreApplication* application = QCoreApplication::instance()) {
        moveToThread(application->thread());
        m_cueData->moveToThread(application->thread());
        m_changeObserver->moveToThread(application->thread());
    }
    if (std::shared_ptr<veyAudioFormatReader> reader = createReader())
        m_lengthInSamples = reader->lengthInFrames();
    loadPerformanceData();
    if (m_librarian) {
        if (std::shared_ptr<vey::Notifier> notifier = m_librarian->notifier())
            m_changeObserver->subscribe(*notifier);
    }
    connect(m_changeObserver.get(), &LibrarianTrackDataTrackChangeObserver::performanceDataChanged, this,
            &LibrarianTrackPreviewData::onPerformanceDataChanged, Qt::QueuedConnection);
}

LibrarianTrackPreviewData::~LibrarianTrackPreviewData()
{
    m_cueData->disconnect();
    disconnect();
    m_changeObserver.reset();
    delete m_cueData;
}

void LibrarianTrackPreviewData::onPerformanceDataChanged(qint64 universalId, bool)
{
    if (universalId != m_trackId)
        return;
    loadPerformanceData();
    emit cueDataChanged();
}

void LibrarianTrackPreviewData::loadPerformanceData()
{
    if (!m_librarian)
        return;
    const std::shared_ptr<librarian::PerformanceData> row = m_librarian->performanceData(m_trackId);
    if (!row)
        return;
    if (row->m_isAnalyzed.value()) {
        if (!row->m_highResolutionWaveFormData.isNull()) {
            m_highResolutionWaveform.clear();
            readHighResolutionWaveform(m_highResolutionWaveform,
                                       uncompressed(row->m_highResolutionWaveFormData.valueRef()));
        }
        if (!row->m_overviewWaveFormData.isNull()) {
            m_overviewWaveform.clear();
            readOverviewWaveform(m_overviewWaveform, uncompressed(row->m_overviewWaveFormData.valueRef()));
        }
    }
    if (row->m_quickCues.isNull() || row->m_quickCues.valueRef().empty())
        return;
    try {
        m_cueData->deserialize(uncompressed(row->m_quickCues.valueRef()));
    } catch (const std::length_error& error) {
        qCWarning(lcDatabase) << error.what();
        m_cueData->deserialize(CueData().serialize());
    }
    std::shared_ptr<veyAudioFormatReader> reader = createReader();
    if (!reader)
        return;
    int offset = 0;
    if (row->m_hasSeratoValues.value())
        offset = reader->sampleOffsetForSerato();
    else if (row->m_hasRekordboxValues.value())
        offset = reader->sampleOffsetForRekordbox();
    else if (row->m_hasTraktorValues.value())
        offset = reader->sampleOffsetForTraktor();
    if (offset == 0)
        return;
    // Positions are read afresh from the row each time, so a reload never shifts twice.
    const QSignalBlocker blocker(m_cueData);
    for (uint32_t i = 0; i < uint32_t(CueData::QuickCueCount); ++i) {
        const double position = m_cueData->quickCue(i).position;
        if (position != -1.0)
            m_cueData->setQuickCuePosition(i, position + offset);
    }
}
