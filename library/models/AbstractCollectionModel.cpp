#include "library/models/AbstractCollectionModel.h"

#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/tables/Track.h"
#include "core/util/Utils.h"

AbstractCollectionModel::AbstractCollectionModel(QObject* parent) : QAbstractItemModel(parent) {}

AbstractCollectionModel::~AbstractCollectionModel() = default;

QString AbstractCollectionModel::lengthText(int seconds)
{
    if (seconds >= 3600)
        return veyUtils::formatDurationClock(seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

const QHash<int, QByteArray>& AbstractCollectionModel::collectionRoleNames()
{
    // The download progress has a role but no name.
    static const QHash<int, QByteArray> names{
        {Song, "song"},
        {Artist, "artist"},
        {Album, "album"},
        {Length, "length"},
        {Key, "key"},
        {Rating, "rating"},
        {Comment, "comment"},
        {Bpm, "bpm"},
        {BpmAnalyzed, "analyzed"},
        {TrackNumber, "track"},
        {Genre, "genre"},
        {Year, "year"},
        {Label, "label"},
        {Composer, "composer"},
        {Remixer, "remixer"},
        {AlbumArt, "albumArt"},
        {TrackId, "trackId"},
        {Filename, "filename"},
        {Directory, "directory"},
        {TrackType, "trackType"},
        {PlayedThisSession, "playedThisSession"},
        {PlayedLastSession, "playedLastSession"},
        {TimeLastPlayed, "timeLastPlayed"},
        {DateCreated, "dateCreated"},
        {DateImported, "dateImported"},
        {PlayOrder, "playOrder"},
        {AbsolutePath, "absolutePath"},
        {FileMissing, "fileMissing"},
        {Played, "played"},
        {Packed, "packed"},
        {HasMetaDataOfPackedTrackChanged, "hasMetaDataOfPackedTrackChanged"},
        {HasPerformanceDataOfPackedTrackChanged, "hasPerformanceDataOfPackedTrackChanged"},
        {Drive, "drive"},
        {IsCx700Compatible, "isCx700Compatible"},
        {FileBytes, "fileBytes"},
        {SpecialFlags, "specialFlags"},
        {ExplicitContent, "explicitContent"},
        {Preview, "preview"},
        {IsStreamingTrack, "isStreamingTrack"},
        {Release, "release"},
        {HasReleaseInformation, "hasReleaseInformation"},
    };
    return names;
}

QHash<int, QByteArray> AbstractCollectionModel::roleNames() const
{
    return collectionRoleNames();
}

QModelIndex AbstractCollectionModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex AbstractCollectionModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int AbstractCollectionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

CollectionModelTrackChangeObserver::CollectionModelTrackChangeObserver()
{
    qRegisterMetaType<std::shared_ptr<const librarian::Track>>();
}

CollectionModelTrackChangeObserver::~CollectionModelTrackChangeObserver()
{
    unsubscribeAll();
}

void CollectionModelTrackChangeObserver::subscribe(const std::shared_ptr<librarian::Librarian>& library)
{
    if (library && library->notifier())
        library->notifier()->subscribe<librarian::TrackNotification::Changed>(
            this, &CollectionModelTrackChangeObserver::onTrackChanged);
}

void CollectionModelTrackChangeObserver::onTrackChanged(const librarian::TrackNotification::Changed& changed)
{
    // A copy: the notification's track belongs to the poster.
    if (changed.track)
        emit trackChanged(std::make_shared<const librarian::Track>(*changed.track));
    else
        emit trackChangedById(changed.id);
}
