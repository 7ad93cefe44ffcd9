/*
 * Fills a preview from the library's stored performance data, once in the constructor and again
 * whenever the change observer reports this track. The audio file is opened for its length and for
 * the offset applied to the cues. The first load runs on the constructing thread; later ones
 * arrive through a queued connection on the thread the preview lives in, the application's if
 * there is one.
 */
#include "library/trackdata/LibrarianTrackPreviewData.h"

#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/track/CueData.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/sqlite/BlobBytes.h"
#include "Librarian/tables/PerformanceData.h"
#include "library/trackdata/LibrarianTrackData.h"
#include "library/trackdata/StoredPositions.h"
#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

namespace {

QByteArray uncompressed(const librarian::Blob& blob)
{
    return uncompressBlob(librarian::bytesOf(blob));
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
    // moveToThread() has to be called from the thread an object currently lives in, so this is
    // done right here. The cue data and the observer are moved separately because they are not
    // children of the preview.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        moveToThread(application->thread());
        m_cueData->moveToThread(application->thread());
        m_changeObserver->moveToThread(application->thread());
    }
    // Without a reader the length stays 0.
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
    // Outgoing connections are cut first, so receivers hear nothing of the teardown. The cue data
    // is a raw pointer owned here and must be deleted by hand.
    m_cueData->disconnect();
    disconnect();
    m_changeObserver.reset();
    delete m_cueData;
}

// Changes made here and remotely are treated alike, so the flag is ignored.
void LibrarianTrackPreviewData::onPerformanceDataChanged(qint64 universalId, bool)
{
    if (universalId != m_trackId)
        return;
    loadPerformanceData();
    emit cueDataChanged();
}

// With no library or no row, the values already loaded stay.
void LibrarianTrackPreviewData::loadPerformanceData()
{
    if (!m_librarian)
        return;
    const std::shared_ptr<librarian::PerformanceData> row = m_librarian->performanceData(m_trackId);
    if (!row)
        return;
    // Only the waveforms depend on the analysed flag; quick cues are read either way. A null blob
    // leaves the earlier waveform in place, while a present one replaces it completely.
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
    // Positions are read afresh from the row each time, so a reload never shifts twice.
    readStoredQuickCues(*m_cueData, *row, importedSampleOffset(createReader().get(), *row));
}
