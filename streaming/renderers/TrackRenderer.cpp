#include "streaming/renderers/TrackRenderer.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "engine/audiofile/veyAudioFormatReader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace {

// Renders of one loop beyond this many are refused rather than searched for a free name.
constexpr int MaxCopies = 9999;

} // namespace

TrackRenderer::TrackRenderer(const vey::refptr<StateMap>& stateMap,
                             const vey::refptr<ITrackDataFactory>& trackDataFactory)
    : ClipRendererBase(stateMap), m_trackDataFactory(trackDataFactory)
{
}

TrackRenderer::~TrackRenderer() = default;

void TrackRenderer::render(const QString& filePath, const QString& loopName, double loopIn, double loopOut)
{
    m_sourceTrackData = m_trackDataFactory ? m_trackDataFactory->createTrackData(filePath) : nullptr;
    if (!m_sourceTrackData) {
        qWarning() << "TrackRenderer::render() Couldn't get track data for the source file!";
        return;
    }
    const int call = ++m_renderCall;
    std::shared_ptr<veyAudioFormatReader> reader;
    try {
        reader = m_sourceTrackData->reader(false);
    } catch (const std::runtime_error&) {
        // A track that holds no decoder yet gives none unforced.
    }
    if (reader) {
        renderFrom(reader, filePath, loopName, loopIn, loopOut);
        return;
    }
    // A loop of a track that no deck holds opens its own decoder, which reads the file: on a
    // pool thread, never on the GUI thread that calls render.
    const vey::refptr<ITrackData> source = m_sourceTrackData;
    auto* opening = new QFutureWatcher<std::shared_ptr<veyAudioFormatReader>>(this);
    connect(opening, &QFutureWatcherBase::finished, this, [=] {
        const std::shared_ptr<veyAudioFormatReader> opened = opening->result();
        opening->deleteLater();
        if (call != m_renderCall)
            return;
        if (!opened) {
            qWarning() << "TrackRenderer::render() Couldn't get reader for the source file!";
            return;
        }
        renderFrom(opened, filePath, loopName, loopIn, loopOut);
    });
    opening->setFuture(QtConcurrent::run([source]() -> std::shared_ptr<veyAudioFormatReader> {
        try {
            return source->reader(true);
        } catch (const std::exception&) {
            return nullptr;
        }
    }));
}

void TrackRenderer::renderFrom(const std::shared_ptr<veyAudioFormatReader>& reader, const QString& filePath,
                               const QString& loopName, double loopIn, double loopOut)
{
    const QString loopFile = createLoopFile(filePath, loopName);
    if (loopFile.isEmpty())
        return;
    m_destinationTrackData = m_trackDataFactory->createTrackData(loopFile);
    if (!m_destinationTrackData) {
        qWarning() << "TrackRenderer::render() Couldn't get track data for the destination file!";
        return;
    }
    m_loopName = loopName;
    if (m_destinationTrackData->isRendered()) {
        emit loadClip(m_destinationTrackData->path(), sourceTempo());
        emit setClipName(m_loopName);
        return;
    }
    ITrackData* destination = m_destinationTrackData.get();
    connect(destination, &ITrackData::renderingStarted, this, &TrackRenderer::onRenderingStarted);
    connect(destination, &ITrackData::renderingProgress, this, &ClipRendererBase::renderingProgress);
    connect(destination, &ITrackData::renderingFinished, this, &TrackRenderer::onRenderingFinished);
    connect(destination, &ITrackData::renderingError, this, &TrackRenderer::onRenderingError);
    destination->startRendering(reader, loopIn, loopOut);
}

QString TrackRenderer::createLoopFile(const QString& filePath, const QString& loopName)
{
    QMutexLocker lock(&m_mutex);
    // The loop name is the user's: nothing in it may name another folder.
    QString name = loopName;
    for (const QChar c : {'\\', '/', ':', '?', '"', '<', '>', '|'})
        name.replace(c, QLatin1Char('_'));

    const QFileInfo source(filePath);
    QString folder = QDir::toNativeSeparators(
        StateMap::propertyVariant(stateMap().get(), QStringLiteral("/Client/Locations/RenderedLoopsLocation"))
            .toString());
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = source.path();

    const QString base = source.completeBaseName();
    for (int n = 0; n <= MaxCopies; ++n) {
        const QString candidate = n == 0 ? QStringLiteral("%1/%2.%3.wav").arg(folder, base, name)
                                         : QStringLiteral("%1/%2.%3 (%4).wav").arg(folder, base, name).arg(n);
        // Made in one step, and only where nothing has the name yet, not even a link: a name
        // looked at first and created after could by then be another writer's file.
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return candidate;
        }
        const QFileInfo taken(candidate);
        if (!taken.exists() && !taken.isSymLink()) {
            qWarning() << "TrackRenderer::createLoopFile() Couldn't create output file for rendering!";
            return QString();
        }
    }
    qWarning() << "TrackRenderer::createLoopFile() Couldn't create name for output file!";
    return QString();
}

float TrackRenderer::sourceTempo() const
{
    const vey::refptr<BeatGrid> grid = m_sourceTrackData ? m_sourceTrackData->beatGrid() : nullptr;
    return grid ? float(grid->bpm()) : 0.0f;
}

void TrackRenderer::onRenderingStarted()
{
    emit renderingProgress(0.0);
}

void TrackRenderer::onRenderingFinished()
{
    emit renderingProgress(1.0);
    emit loadClip(m_destinationTrackData ? m_destinationTrackData->path() : QString(), sourceTempo());
    emit setClipName(m_loopName);
    deleteLater();
}

void TrackRenderer::onRenderingError()
{
    qWarning() << "TrackRenderer::onRenderingError() Error occured during rendering!";
    emit renderingProgress(0.0);
    emit unloadClip();
    deleteLater();
}
