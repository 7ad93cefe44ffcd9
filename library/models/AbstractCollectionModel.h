#pragma once

#include "core/notifier/Notifier.h"
#include "streaming/api/APIAction.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QMetaType>

#include <memory>

namespace librarian {
class Librarian;
class Track;
namespace TrackNotification {
struct Changed;
}
} // namespace librarian

// Base of the flat track lists of the library browser (one row per track, one column). All
// collection models share one role table.
class AbstractCollectionModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(bool isLazyLoading READ isLazyLoading NOTIFY isLazyLoadingChanged)
    Q_PROPERTY(bool canLazyLoadMore READ canLazyLoadMore NOTIFY canLazyLoadMoreChanged)
    Q_PROPERTY(
        Streaming::APIAction lastLazyLoadAction READ lastLazyLoadAction NOTIFY lastLazyLoadActionChanged)

public:
    enum Roles : int
    {
        Song = 257,
        Artist,
        Album,
        Length,
        Key,
        Rating,
        Comment,
        Bpm,
        BpmAnalyzed,
        TrackNumber,
        Genre,
        Year,
        Label,
        Composer,
        Remixer,
        AlbumArt,
        TrackId,
        Filename,
        Directory,
        TrackType,
        PlayedThisSession,
        PlayedLastSession,
        TimeLastPlayed,
        DateCreated,
        DateImported,
        PlayOrder,
        AbsolutePath,
        FileMissing,
        Played,
        Packed,
        HasMetaDataOfPackedTrackChanged,
        HasPerformanceDataOfPackedTrackChanged,
        Drive,
        IsCx700Compatible,
        DownloadProgress,
        FileBytes,
        SpecialFlags,
        ExplicitContent,
        Preview,
        IsStreamingTrack,
        Release,
        HasReleaseInformation,
        End,
    };
    Q_ENUM(Roles)

    explicit AbstractCollectionModel(QObject* parent = nullptr);
    ~AbstractCollectionModel() override;

    // Rows have no children and no internal item.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The table every collection model answers with.
    static const QHash<int, QByteArray>& collectionRoleNames();

    Q_INVOKABLE int contentRowCount() const { return rowCount(); }
    Q_INVOKABLE int contentRowCount(const QModelIndex& parent) const { return rowCount(parent); }
    bool isLazyLoading() const { return m_isLazyLoading; }
    // Lists filled page by page show a last row while the next page is on its way.
    virtual void setIsLazyLoading(bool) {}
    virtual bool canLazyLoadMore() const { return false; }
    // The request of the last page shown.
    Streaming::APIAction lastLazyLoadAction() const { return m_lastLazyLoadAction; }
    void resetLastAction() { m_lastLazyLoadAction = Streaming::APIAction(); }
    // "m:ss" below an hour, "h:mm:ss" from there.
    static QString lengthText(int seconds);

signals:
    void columnSortingChangedFor(const QString& roleName, Qt::SortOrder order, int sortIndex);
    void isLazyLoadingChanged();
    void canLazyLoadMoreChanged();
    void lastLazyLoadActionChanged();

protected:
    bool m_isLazyLoading = false;
    Streaming::APIAction m_lastLazyLoadAction;
};

// Hands the library's track changes to a collection model as Qt signals: the changed track
// when the notification carries it, its id otherwise. The signals leave on the posting thread;
// receivers on the GUI thread connect them queued.
class CollectionModelTrackChangeObserver : public QObject, public vey::Notifier::Observer
{
    Q_OBJECT
public:
    CollectionModelTrackChangeObserver();
    ~CollectionModelTrackChangeObserver() override;

    // Listens to the library's track changes (once, however often it is asked).
    void subscribe(const std::shared_ptr<librarian::Librarian>& library);
    void onTrackChanged(const librarian::TrackNotification::Changed& changed);

signals:
    void trackChanged(std::shared_ptr<const librarian::Track> track);
    void trackChangedById(qint64 id);
};

Q_DECLARE_METATYPE(std::shared_ptr<const librarian::Track>)
