#pragma once

#include "core/notifier/Notifier.h"
#include "core/refcount/Refcounted.h"

#include <QObject>

#include <memory>

class Property;
class RemoteLibrarianObserver;
class StateMap;
struct BroadcastListInfo;
namespace librarian {
class Librarian;
namespace ListNotification {
struct Added;
struct Removed;
struct TitleChanged;
struct TrackCountChanged;
struct TracksRearranged;
} // namespace ListNotification
namespace TrackNotification {
struct Changed;
struct MovedToLibrarian;
} // namespace TrackNotification
} // namespace librarian

// Tells the other players of the library's own track and list changes through
// "/Client/Broadcast/Send", and lives as long as the observer of theirs. Changes that came
// from another player are never sent on, so two players do not echo each other.
class RemoteLibrarianNotifier : public QObject, public vey::Notifier::Observer
{
    Q_OBJECT

public:
    RemoteLibrarianNotifier(std::shared_ptr<RemoteLibrarianObserver> observer,
                            std::shared_ptr<librarian::Librarian> librarian,
                            const vey::refptr<StateMap>& stateMap);
    ~RemoteLibrarianNotifier() override;

    const std::shared_ptr<RemoteLibrarianObserver>& observer() const { return m_observer; }

    static QString trackChangedMessage(const QString& databaseUuid, long long trackId);
    static QString listTitleChangedMessage(const QString& databaseUuid, long long listId, int listType);

    // On the thread that made the change.
    void onTrackChanged(const librarian::TrackNotification::Changed& notification);
    void onListTitleChanged(const librarian::ListNotification::TitleChanged& notification);
    void onListAdded(const librarian::ListNotification::Added& notification);
    void onListRemoved(const librarian::ListNotification::Removed& notification);
    void onTracksRearranged(const librarian::ListNotification::TracksRearranged& notification);
    void onTrackCountChanged(const librarian::ListNotification::TrackCountChanged& notification);
    void onTrackMovedToLibrarian(const librarian::TrackNotification::MovedToLibrarian& notification);

private:
    void send(const QString& text);
    // Sends the change of the list (a BroadcastListInfo::NotificationType); nothing for an info
    // that is not valid.
    void sendListChange(int type, const BroadcastListInfo& info);

    vey::refptr<Property> m_sendProperty;
    std::shared_ptr<RemoteLibrarianObserver> m_observer;
    std::shared_ptr<librarian::Librarian> m_librarian;
};
