#pragma once

#include "core/refcount/Refcounted.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class HistoryListListener;
class ITrackDataFactory;
class JobController;
class QObject;

// What the track data and its factory need of the library controller: the job controller for
// background saves, the drive being ejected, the metadata updates, and the signal
// "isDeviceChangingChanged()" of the object returned by signalSource(). The library controller
// implements it; tests record the calls.
class LibraryControllerLink : public virtual vey::Irefcounted
{
public:
    virtual ~LibraryControllerLink() = default;

    // Emits isDeviceChangingChanged() while the current device changes.
    virtual QObject* signalSource() = 0;
    // None when the job system is not up.
    virtual JobController* jobController() = 0;
    // The root path of the drive being ejected; empty when none is.
    virtual QString ejectingDevicePath() const = 0;
    // Metadata edits of one track: by library id with a field code (257 title, 258 artist,
    // 261 key, 262 rating, 267 genre), and by path with a field number.
    virtual void updateMetaDataById(qint64 trackId, int fieldCode, const QVariant& value) = 0;
    virtual void updateMetaDataByPath(const QString& path, int field, const QVariant& value) = 0;
    virtual void reimportTracksMetadata(const QVector<qint64>& trackIds, bool force) = 0;
    // Told when a played track opened a new history list; without one, a player that has no
    // current history list records no play.
    virtual std::weak_ptr<HistoryListListener> historyListListener() { return {}; }
    // The universal ids of the tracks on the decks, deck 1 first (-1 for an empty deck).
    virtual QVector<qint64> loadedTrackIds() const { return {}; }
    virtual vey::refptr<ITrackDataFactory> trackDataFactory() const;
};
