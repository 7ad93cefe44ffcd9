#pragma once

#include "library/jobs/MetaDataUpdateJob.h"
#include "library/models/AbstractCollectionModel.h"

#include <QMap>
#include <QMetaMethod>
#include <QMetaType>
#include <QPointer>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace librarian {
class Librarian;
class Track;
class TrackCollection;
template <class Owner> class TrackCollectionObserverForwarder;
} // namespace librarian

using LibrarianTrackCollectionPointer = std::shared_ptr<librarian::TrackCollection>;
Q_DECLARE_METATYPE(LibrarianTrackCollectionPointer)

// The browser's flat track list: row r is the track at position r of the shown collection.
// Rows are not stored; every role is read from the library's track on demand, with the last
// row read kept at hand (the view asks for many roles of one row in a row).
//
// While a new collection fills, the old rows may stay shown (the "shown" collection) until the
// new one outgrows them or completes.
class LibrarianCollectionModel : public AbstractCollectionModel
{
    Q_OBJECT
public:
    // The controller receives metadata edits through its slot "updateMetaDataInternal"
    // (QList<MetaDataUpdateJob::Track>, int, QVariant), invoked by name on its own thread.
    explicit LibrarianCollectionModel(QObject* libraryController = nullptr, QObject* parent = nullptr);
    ~LibrarianCollectionModel() override;

    // Source of the key notation, the date format and the played indicators.
    void setLibrarian(const std::shared_ptr<librarian::Librarian>& librarian);
    // Where metadata edits go (the library controller, or a stand-in).
    void setLibraryController(QObject* controller) { m_libraryController = controller; }
    // Hands edits of several tracks to the library controller's "updateMetaDataInternal";
    // false, with a warning, when it is gone.
    bool sendMetaDataUpdates(const QList<MetaDataUpdateJob::Track>& tracks, int field, const QVariant& value,
                             Qt::ConnectionType connection);
    // "/Configuration/IndicatePlayed", as the collection controller reads it.
    void setIndicatePlayed(bool on) { m_indicatePlayed = on; }

    // The shown collection during a switch, else the main collection.
    LibrarianTrackCollectionPointer trackCollection() const;
    // Installs a new collection; true when it is the same query on the same list as the
    // main collection (a re-sort of what is shown).
    bool setTrackCollection(const LibrarianTrackCollectionPointer& collection);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex firstIndex() const;

    // The value of a role for a track shown at a row; "" for roles without one.
    QVariant trackData(const librarian::Track& track, int role, int row) const;
    // Repaints every row that shows the track (a single-track edit needs no reload).
    void refreshRowsOfTrack(qint64 universalId);

    // Role 261's text for a key number in the current notation.
    QString keyText(int key) const;

    // (role, order) pairs and the library's sort columns: one table both ways.
    using ColumnSortings = QList<QPair<int, Qt::SortOrder>>;
    // The library column of a role (searched or sorted); 0 for a role without one.
    static int sortColumnOfRole(int role);
    // Whether a role has a library column at all: the title's column is 0 too.
    static bool hasLibraryField(int role);
    // The roles a search is restricted to until the user chooses: title, artist, album, tempo
    // and year.
    static const QList<int>& defaultSearchRoles();
    // The role of a sort column; 0 for a column without one.
    static int roleOfSortColumn(int column);
    // The file-tag field an edit of a role is written to; 0 for a role without one.
    static int fileTagFieldOf(int role);
    // The role of a role name; 0 for an unknown name.
    static int roleOfName(const QByteArray& name);
    // Roles of a sort order; columns without a role are dropped, play order unless kept.
    static ColumnSortings rolesOfSortOrder(const std::vector<std::pair<int, int>>& order, bool keepPlayOrder);
    // The sort order of the shown collection as roles; play order stays for playlists and
    // ravudedos.
    virtual ColumnSortings columnSortings() const;

    // Collection observer calls (any thread; they move to the model's thread).
    Q_INVOKABLE void onTrackCollectionTracksInserted(LibrarianTrackCollectionPointer collection, int index,
                                                     int numberOfItems);
    Q_INVOKABLE void onTrackCollectionComplete(LibrarianTrackCollectionPointer collection);

public slots:
    void updateColumnSortings();
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    void onTrackChanged(LibrarianTrackCollectionPointer trackCollection, int index, int numberOfItems);

signals:
    void resetColumnSorting();
    void columnSortingChanged(LibrarianTrackCollectionPointer trackCollection);
    void trackCollectionChanged(LibrarianTrackCollectionPointer from, LibrarianTrackCollectionPointer to);
    void trackCollectionComplete(LibrarianTrackCollectionPointer from, LibrarianTrackCollectionPointer to);

private:
    using Forwarder = librarian::TrackCollectionObserverForwarder<LibrarianCollectionModel>;

    std::shared_ptr<librarian::Track> trackAtRow(int row) const;
    void emitRowsChanged(int last);
    void forgetCachedRow();
    // Announces the row count moving to `rows`, with the collection swap inside the
    // announcement.
    void resizeRows(int rows, const std::function<void()>& swap);
    void sendMetaDataUpdate(const QVariant& entry, int field, const QVariant& value);

    QMetaMethod m_onTrackChangedMethod;
    mutable std::recursive_mutex m_collectionMutex;
    LibrarianTrackCollectionPointer m_mainCollection;
    LibrarianTrackCollectionPointer m_previousCollection;
    LibrarianTrackCollectionPointer m_shownCollection;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<Forwarder> m_forwarder;
    mutable std::mutex m_rowCacheMutex;
    mutable long long m_cachedId = -1;
    // The rows announced to views; the collection may hold more that are not reported yet.
    std::atomic<int> m_rows{0};
    mutable std::shared_ptr<librarian::Track> m_cachedTrack;
    QString m_dateFormat;
    bool m_indicatePlayed = false;
    QPointer<QObject> m_libraryController;
    std::unique_ptr<CollectionModelTrackChangeObserver> m_trackChangeObserver;
};
