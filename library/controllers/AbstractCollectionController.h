/*
 * Joins a Qt object and a state-tree node into one nearly all-virtual interface for a track list.
 * Bindings read the properties, scripts call the invokable methods, and the signals tell both when
 * to read again. Nothing here stores list state or emits a signal, so each implementation has to
 * send the matching signal when one of its answers changes.
 */
#pragma once

#include "core/statetree/StateNode.h"

#include <QObject>
#include <QString>

class QAbstractItemModel;
class QItemSelectionModel;

// What QML and the scripts see of a track list, whichever source fills it: the library's
// lists and the streaming services' results share one interface. The kind tests and the
// figures are read again whenever currentCollectionTypeChanged is sent.
class AbstractCollectionController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* collectionModel READ collectionModel NOTIFY collectionModelChanged)
    Q_PROPERTY(QItemSelectionModel* collectionSelectionModel READ collectionSelectionModel NOTIFY
                   collectionSelectionModelChanged)
    Q_PROPERTY(int selectedTrackCount READ selectedTrackCount NOTIFY selectedTrackCountChanged)
    Q_PROPERTY(
        QString durationOfSelectedTracks READ durationOfSelectedTracks NOTIFY durationOfSelectedTracksChanged)
    Q_PROPERTY(QString totalDuration READ totalDuration NOTIFY totalDurationChanged)
    Q_PROPERTY(
        QString fileBytesOfSelectedTracks READ fileBytesOfSelectedTracks NOTIFY selectedTrackCountChanged)
    Q_PROPERTY(QString totalFileBytes READ totalFileBytes NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(bool canCurrentCollectionAddTracks READ canCurrentCollectionAddTracks NOTIFY
                   currentCollectionTypeChanged)
    Q_PROPERTY(bool isCurrentCollectionReorderable READ isCurrentCollectionReorderable NOTIFY
                   currentCollectionTypeChanged)
    Q_PROPERTY(
        bool isCurrentCollectionPlaylist READ isCurrentCollectionPlaylist NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(bool isCurrentCollectionStreaming READ isCurrentCollectionStreaming NOTIFY
                   currentCollectionTypeChanged)
    Q_PROPERTY(bool isCurrentCollectionFileSystem READ isCurrentCollectionFileSystem NOTIFY
                   currentCollectionTypeChanged)
    Q_PROPERTY(
        bool isCurrentCollectionCrate READ isCurrentCollectionCrate NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(
        bool isCurrentCollectionITunes READ isCurrentCollectionITunes NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(
        bool isCurrentCollectionSerato READ isCurrentCollectionSerato NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(
        bool isCurrentCollectionTraktor READ isCurrentCollectionTraktor NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(bool isCurrentCollectionHistorylist READ isCurrentCollectionHistorylist NOTIFY
                   currentCollectionTypeChanged)
    Q_PROPERTY(
        bool isCurrentCollectionRavudedo READ isCurrentCollectionRavudedo NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(bool isCurrentCollectionWholeDatabase READ isCurrentCollectionWholeDatabase NOTIFY
                   currentCollectionTypeChanged)
    Q_PROPERTY(bool isCurrentCollectionWholeDevice READ isCurrentCollectionWholeDevice NOTIFY
                   currentCollectionTypeChanged)
    Q_PROPERTY(
        bool isCurrentCollectionFolder READ isCurrentCollectionFolder NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(
        bool isCurrentCollectionComplete READ isCurrentCollectionComplete NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(
        bool isCurrentCollectionEmpty READ isCurrentCollectionEmpty NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(bool isCurrentCollectionRekordBox READ isCurrentCollectionRekordBox NOTIFY
                   currentCollectionTypeChanged)
    Q_PROPERTY(bool isCurrentCollectionResortingPrevious READ isCurrentCollectionResortingPrevious NOTIFY
                   isCurrentCollectionResortingPreviousChanged)
    Q_PROPERTY(bool isMetaDataEditable READ isMetaDataEditable NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(bool isShowingSearchResult READ isShowingSearchResult NOTIFY isShowingSearchResultChanged)
    Q_PROPERTY(bool canCurrentCollectionShowTrackPreviews READ canCurrentCollectionShowTrackPreviews NOTIFY
                   currentCollectionTypeChanged)

public:
    // The parent is the node above this one in the state tree, not a QObject parent, and the name
    // given here is what who() reports.
    AbstractCollectionController(vey::INode* parent, const std::string& name,
                                 const vey::refptr<StateMap>& stateMap);
    ~AbstractCollectionController() override;

    // Bindings hold the pointer they last read, so replacing the model needs
    // collectionModelChanged. Row changes inside the same model are reported by the model's own
    // signals.
    virtual QAbstractItemModel* collectionModel() const = 0;
    // A selection model works on one item model at a time, so an implementation that swaps the
    // collection model has to keep this one matched to it.
    virtual QItemSelectionModel* collectionSelectionModel() const = 0;
    // Its signal also refreshes fileBytesOfSelectedTracks. Exchanging one selected track for
    // another keeps the count at 1 but can change the size, so the signal is needed then too.
    virtual int selectedTrackCount() const = 0;
    // Comes as text, so the format is the implementation's choice and bindings show it as it is.
    virtual QString durationOfSelectedTracks() const = 0;
    virtual QString fileBytesOfSelectedTracks() const = 0;
    // Has a signal of its own, unlike totalFileBytes.
    virtual QString totalDuration() const = 0;
    // Refreshed by currentCollectionTypeChanged, so a total that changes while the same list stays
    // on show needs that signal as well.
    virtual QString totalFileBytes() const = 0;

    // The tests without Q_INVOKABLE reach QML as properties only; those with it are also in the
    // meta-object as methods and can be called by name.
    virtual bool isCurrentCollectionReorderable() const = 0;
    virtual bool canCurrentCollectionAddTracks() const = 0;
    Q_INVOKABLE virtual bool isCurrentCollectionPlaylist() const = 0;
    virtual bool isCurrentCollectionFileSystem() const = 0;
    Q_INVOKABLE virtual bool isCurrentCollectionCrate() const = 0;
    virtual bool isCurrentCollectionITunes() const = 0;
    virtual bool isCurrentCollectionRekordBox() const = 0;
    virtual bool isCurrentCollectionSerato() const = 0;
    virtual bool isCurrentCollectionTraktor() const = 0;
    virtual bool isCurrentCollectionStreaming() const = 0;
    virtual bool isCurrentCollectionWholeDatabase() const = 0;
    virtual bool isCurrentCollectionWholeDevice() const = 0;
    virtual bool isCurrentCollectionHistorylist() const = 0;
    virtual bool isCurrentCollectionRavudedo() const = 0;
    virtual bool isCurrentCollectionFolder() const = 0;
    // May change while the same list stays on show; bindings notice only if
    // currentCollectionTypeChanged is sent for it.
    virtual bool isCurrentCollectionComplete() const = 0;
    // Bindings on this follow currentCollectionTypeChanged, not trackCollectionChanged, even
    // though the latter carries an isEmpty flag.
    virtual bool isCurrentCollectionEmpty() const = 0;
    // Has its own signal, so a search can start or end without the kind tests being read again.
    virtual bool isShowingSearchResult() const = 0;
    virtual bool isMetaDataEditable() const = 0;
    virtual bool isCurrentCollectionResortingPrevious() const = 0;
    // Neither a property nor invokable, so only C++ callers can ask.
    virtual bool isCurrentCollectionFiltered() const = 0;
    virtual bool canCurrentCollectionShowTrackPreviews() const = 0;

    // The node name ("Collection", "Preparelist"): drags carry it as their source.
    Q_INVOKABLE virtual QString who() const { return QString::fromStdString(name()); }

    // Columns are named by role, so callers need not know their positions in a view. The two
    // getters below let a view read a role and an order back.
    Q_INVOKABLE virtual void sortColumn(const QString& role, Qt::SortOrder sortOrder, bool append) = 0;
    Q_INVOKABLE virtual QString getLastSortingRole() const = 0;
    Q_INVOKABLE virtual Qt::SortOrder getLastSortOrder() const = 0;

signals:
    // As with the other notify signals, the getter must already give the new value when this is
    // sent, because a directly connected binding reads it at once.
    void collectionModelChanged();
    void collectionSelectionModelChanged();
    // The count serves C++ receivers; a property binding calls the getter again instead.
    void selectedTrackCountChanged(int count);
    void durationOfSelectedTracksChanged(const QString& duration);
    void totalDurationChanged();
    // One emission makes bindings on all the properties that name it read again, so it belongs
    // after the last of those values has settled.
    void currentCollectionTypeChanged();
    void isCurrentCollectionResortingPreviousChanged();
    void isShowingSearchResultChanged();
    // Not tied to a property. The controller travels along so that one receiver can serve several
    // lists.
    void currentIndexInvalid(QObject* controller);
    // Also no property's notify signal: both facts are passed as arguments, so receivers need not
    // ask back.
    void trackCollectionChanged(bool isEmpty, bool selectionTransformed);

public slots:
    // Takes no text, so an implementation has to get what to search for from elsewhere. Being
    // virtual, a connection made to this slot runs the override.
    virtual void search() = 0;
    // If this ends the display of a search result, isShowingSearchResultChanged has to follow from
    // the implementation.
    virtual void clearSearch() = 0;
};
