#include "streaming/renderers/TrackRenderer.h"

#include "engine/audiofile/veyAudioFormatReader.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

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
    std::shared_ptr<veyAudioFormatReader> reader;
    try {
        reader = m_sourceTrackData->reader(false);
    } catch (const std::runtime_error&) {
        // A track that holds no decoder yet gives none unforced.
    }
    // A loop of a track that no deck holds opens its own decoder.
    if (!reader)
        reader = m_sourceTrackData->reader(true);
    if (!reader) {
        qWarning() << "TrackRenderer::render() Couldn't get reader for the source file!";
        return;
    }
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
    QString candidate = QStringLiteral("%1/%2.%3.wav").arg(folder, base, name);
    for (int n = 1; QFileInfo::exists(candidate) && n <= MaxCopies; ++n)
        candidate = QStringLiteral("%1/%2.%3 (%4).wav").arg(folder, base, name).arg(n);
    if (QFileInfo::exists(candidate)) {
        qWarning() << "TrackRenderer::createLoopFile() Couldn't create name for output file!";
        return QString();
    }
    QFile file(candidate);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning() << "TrackRenderer::createLoopFile() Couldn't create output file for rendering!";
        return QString();
    }
    file.close();
    return candidate;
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
