/*
 * Does the slow part of a load in two separate steps and reports each by signal. The first checks
 * the path, gets the track data and opens a reader to prove that the file decodes; the second
 * hands the track to the deck. Both write their outcome into the request object they were given,
 * as a status and an error, and that same object travels back with the signal. A failure in either
 * step is reported the same way as a success.
 */
#include "engine/deck/track/TrackDeckControlLoadWorker.h"

#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/track/TrackDeck.h"
#include "network/nfs/NfsPath.h"

#include "core/util/CommandLine.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>

#include <exception>

TrackDeckControlLoadWorker::TrackDeckControlLoadWorker(const vey::refptr<ITrackDataFactory>& factory)
    : m_factory(factory)
{
}

TrackDeckControlLoadWorker::~TrackDeckControlLoadWorker() = default;

QString TrackDeckControlLoadWorker::errorName(int error)
{
    const char* key = QMetaEnum::fromType<PreparationError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QString::number(error);
}

void TrackDeckControlLoadWorker::prepare(ReaderPreparationInfo& info)
{
    const QString& path = info.path;
    if (isNfsPath(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            info.status = 2;
            info.error = FAILED_TO_OPEN_LOCAL_FILE;
            return;
        }
        // The size is read before any track data is created. A file of exactly the limit still
        // passes.
        const qint64 size = file.size();
        file.close();
        if (size > MaxNetworkFileBytes) {
            info.status = 2;
            info.error = FILE_TOO_BIG;
            return;
        }
    } else if (!QFileInfo::exists(path)) {
        info.status = 2;
        info.error = FILE_DOES_NOT_EXIST;
        return;
    }

    info.trackData = m_factory ? m_factory->createTrackData(path) : vey::refptr<ITrackData>();
    if (!info.trackData) {
        info.status = 2;
        info.error = FAILED_TO_CREATE_READER;
        return;
    }
    // This reader serves to check the channels and to measure rate and length for the provisional
    // grid. It is released on return.
    std::unique_ptr<veyAudioFormatReader> reader = info.trackData->reader(true);
    if (!reader || reader->numChannels() == 0) {
        info.status = 2;
        info.error = FAILED_TO_CREATE_READER;
        return;
    }
    info.status = 1;
    info.provisionalGrid =
        BeatGrid::create(double(reader->sampleRate()), double(reader->lengthInFrames()), 0.0, true, 0.0);
}

void TrackDeckControlLoadWorker::createReader(vey::refptr<ReaderPreparationInfo> info)
{
    if (!info)
        return;
    // Qt does not support exceptions leaving a slot, so they are caught here and turned into a
    // failed request.
    try {
        prepare(*info);
    } catch (const std::exception&) {
        // An exception is a reader that could not be made, never a success.
        info->status = 2;
        info->error = FAILED_TO_CREATE_READER;
    } catch (...) {
        info->status = 2;
        info->error = FAILED_TO_CREATE_READER;
    }
    if (!isCancelled())
        emit finishedReaderCreation(info);
}

void TrackDeckControlLoadWorker::loadTrackToTrackDeck(vey::refptr<TrackDeckLoadInfo> info)
{
    if (!info)
        return;
    bool loaded = false;
    try {
        const bool timeStretching = !isCommandLineOptionSet(QStringLiteral("disableElastiqueOnTrackDeck"));
        // A missing track deck and a refused track both come out as false, and so as status 2.
        loaded =
            info->trackDeck && info->trackDeck->loadTrack(info->trackData, info->beatGrid, timeStretching);
    } catch (...) {
        loaded = false;
    }
    info->status = loaded ? 1 : 2;
    info->error = loaded ? SUCCESS : FAILED_TO_LOAD_TO_TRACKDECK;
    if (!isCancelled())
        emit finishedLoadTrackToTrackDeck(info);
}
