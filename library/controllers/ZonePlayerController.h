#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class AnalysisController;
class ITrackDataFactory;
class JobController;
class LibrarianCollectionController;
class LibrarianController;
class TesselTimer;
namespace librarian {
class Librarian;
}

// The second room's programme on the zone output, the node "ZoneOut" under the library node:
// its own track list ("Collection", shown while "Active" is on) and the track it plays.
// Least form: the list, the track taken from the list's current row, and the unloads; the
// engine's zone player that would play the track is not built yet.
class ZonePlayerController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(
        QObject* collectionController READ collectionControllerObject NOTIFY collectionControllerChanged)

public:
    ZonePlayerController(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
                         const vey::refptr<TesselTimer>& dispatcher,
                         const vey::refptr<AnalysisController>& analysisController,
                         const vey::refptr<ITrackDataFactory>& trackDataFactory,
                         std::shared_ptr<librarian::Librarian> librarian,
                         LibrarianController* libraryController, JobController* jobController);
    ~ZonePlayerController() override;

    LibrarianCollectionController* collectionController() const { return m_collection.get(); }
    QObject* collectionControllerObject() const;
    // The file the zone plays; empty when none. Any thread (the ejection reads it).
    QString currentTrackPath() const;
    // Takes the current row of the zone's list as the zone's track; a row without a file
    // changes nothing.
    Q_INVOKABLE void loadSelectedTrack();
    // Empties the zone's list and lets go of its track. Any thread: the track is gone at once,
    // the list follows on the controller's thread.
    void unload();

public slots:
    // A drive went: the zone stops when its track or its list lived there.
    void deviceRemoved(const QString& path);

signals:
    void collectionControllerChanged();

private:
    vey::refptr<LibrarianCollectionController> m_collection;
    mutable std::mutex m_mutex;
    QString m_currentTrackPath;
};
