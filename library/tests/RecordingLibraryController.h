/*
 * Stands in for the library controller that track data talks to. Requests for changes are only
 * noted down in public fields, in the order of the calls, and queries are answered from fields
 * that a test fills beforehand.
 */
#pragma once

// A library controller that records what the track data asks of it.

#include "engine/deck/track/ITrackData.h"
#include "library/jobs/JobController.h"
#include "library/tasks/LibraryTasks.h"
#include "library/trackdata/LibraryControllerLink.h"

#include <QObject>

#include <mutex>
#include <vector>

// Handed out by signalSource(), so a test can emit the signal through deviceSignals.
class DeviceChangeSignals : public QObject
{
    Q_OBJECT

signals:
    void isDeviceChangingChanged();
};

class RecordingLibraryController : public LibraryControllerLink, public vey::refcounted
{
public:
    // One requested change. A call by id leaves path empty and a call by path sets trackId to -1,
    // which tells the two apart.
    struct Update
    {
        qint64 trackId;
        QString path;
        int field;
        QVariant value;
    };

    QObject* signalSource() override { return &deviceSignals; }
    // Counts each request, even while jobs is still null and null is returned.
    JobController* jobController() override
    {
        ++jobControllerAsked;
        return jobs;
    }
    QString ejectingDevicePath() const override { return ejecting; }
    void updateMetaDataById(qint64 trackId, int fieldCode, const QVariant& value) override
    {
        updates.push_back({trackId, QString(), fieldCode, value});
    }
    void updateMetaDataByPath(const QString& path, int field, const QVariant& value) override
    {
        updates.push_back({-1, path, field, value});
    }
    void reimportTracksMetadata(const QVector<qint64>& trackIds, bool) override { reimported += trackIds; }
    // The caller gets a weak reference, which expires once the test drops the last owner of the
    // listener.
    std::weak_ptr<HistoryListListener> historyListListener() override { return historyListener; }
    QVector<qint64> loadedTrackIds() const override { return loadedTracks; }
    vey::refptr<ITrackDataFactory> trackDataFactory() const override { return factory; }

    DeviceChangeSignals deviceSignals;
    JobController* jobs = nullptr;
    QString ejecting;
    int jobControllerAsked = 0;
    std::vector<Update> updates;
    QVector<qint64> reimported;
    std::shared_ptr<HistoryListListener> historyListener;
    QVector<qint64> loadedTracks;
    vey::refptr<ITrackDataFactory> factory;
};
