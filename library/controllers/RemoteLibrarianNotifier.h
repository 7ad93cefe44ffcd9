#pragma once

#include "core/notifier/Notifier.h"
#include "core/refcount/Refcounted.h"

#include <QObject>

#include <memory>

class Property;
class RemoteLibrarianObserver;
class StateMap;
namespace librarian {
class Librarian;
namespace ListNotification {
struct TitleChanged;
}
namespace TrackNotification {
struct Changed;
}
} // namespace librarian

// Tells the other players of the library's own track and list-title changes through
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

private:
    void send(const QString& text);

    vey::refptr<Property> m_sendProperty;
    std::shared_ptr<RemoteLibrarianObserver> m_observer;
    std::shared_ptr<librarian::Librarian> m_librarian;
};
