#pragma once

#include "core/notifier/Notifier.h"

#include <memory>

class ListsController;
namespace librarian {
class Librarian;
namespace ListNotification {
struct Added;
struct Removed;
struct TitleChanged;
struct TrackCountChanged;
} // namespace ListNotification
} // namespace librarian

// Follows the library's list notifications for one lists controller: a list of its kind that
// was created, removed, renamed or whose track count changed has the controller's tree read
// again. Notifications arrive on the posting thread; the controller rebuilds on its own.
class ListsControllerListChangeObserver : public vey::Notifier::Observer
{
public:
    ListsControllerListChangeObserver(const std::shared_ptr<librarian::Librarian>& librarian,
                                      ListsController* controller);
    // Unsubscribes first: no delivery reaches the controller afterwards.
    ~ListsControllerListChangeObserver() override;

    void onAdded(const librarian::ListNotification::Added& notification);
    void onRemoved(const librarian::ListNotification::Removed& notification);
    void onTitleChanged(const librarian::ListNotification::TitleChanged& notification);
    void onTrackCountChanged(const librarian::ListNotification::TrackCountChanged& notification);

private:
    void refreshFor(int listType);

    std::weak_ptr<librarian::Librarian> m_librarian;
    ListsController* m_controller;
};
