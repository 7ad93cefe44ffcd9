/*
 * Packs four analysis values into bytes and back, in the same order both ways.
 */
#include "engine/audiofile/TrackDataChunk.h"

#include <QDataStream>

TrackDataChunk::TrackDataChunk(const QByteArray& bytes)
{
    QDataStream in(bytes);
    double rate = 0.0;
    qint64 length = 0;
    float gain = 0.0f;
    qint32 k = -1;
    in >> rate >> length >> gain >> k;
    // One missing field keeps all four defaults, because members are set only after every read
    // worked.
    if (in.status() != QDataStream::Ok)
        return;
    sampleRate = rate;
    lengthInSamples = length;
    autoGain = gain;
    key = k;
}

QByteArray TrackDataChunk::serialize() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << sampleRate << qint64(lengthInSamples) << autoGain << qint32(key);
    return bytes;
}
