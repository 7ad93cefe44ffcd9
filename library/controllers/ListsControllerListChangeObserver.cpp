/*
 * Turns the library's notices about added, removed, renamed and recounted lists into rebuilds of
 * one controller's tree. The constructor subscribes a handler per kind of notice, and the handlers
 * pass the list's type to refreshFor, which drops types the controller does not show. A track
 * count notice that carries only an id takes a detour: its type is looked up later, in a call
 * queued to the controller's thread.
 */
#include "library/controllers/ListsControllerListChangeObserver.h"

#include "library/controllers/ListsController.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/tables/List.h"
#include "core/thread/HandOver.h"

#include <QObject>

ListsControllerListChangeObserver::ListsControllerListChangeObserver(
    const std::shared_ptr<librarian::Librarian>& librarian, ListsController* controller)
    : m_librarian(librarian), m_controller(controller)
{
    // Without a librarian, notifier or controller nothing is subscribed, so the handlers can use
    // m_controller without a null check.
    const std::shared_ptr<vey::Notifier> notifier = librarian ? librarian->notifier() : nullptr;
    if (!notifier || !controller)
        return;
    notifier->subscribe<librarian::ListNotification::Added>(this,
                                                            &ListsControllerListChangeObserver::onAdded);
    notifier->subscribe<librarian::ListNotification::Removed>(this,
                                                              &ListsControllerListChangeObserver::onRemoved);
    notifier->subscribe<librarian::ListNotification::TitleChanged>(
        this, &ListsControllerListChangeObserver::onTitleChanged);
    notifier->subscribe<librarian::ListNotification::TrackCountChanged>(
        this, &ListsControllerListChangeObserver::onTrackCountChanged);
}

ListsControllerListChangeObserver::~ListsControllerListChangeObserver()
{
    // Runs before the members are destroyed, so the subscriptions end while the handlers' data
    // still exists.
    unsubscribeAll();
}

// For a controller of list type 4, a notice of type 4 or 0 schedules a rebuild and one of type 5
// is dropped.
void ListsControllerListChangeObserver::refreshFor(int listType)
{
    // 0: the notification does not say which kind of list changed.
    if (listType == 0 || listType == m_controller->listType())
        m_controller->scheduleRefresh();
}

void ListsControllerListChangeObserver::onAdded(const librarian::ListNotification::Added& notification)
{
    // A notice without a list is ignored, unlike one whose type is 0, which does refresh.
    if (notification.list)
        refreshFor(notification.list->m_type.value());
}

void ListsControllerListChangeObserver::onRemoved(const librarian::ListNotification::Removed& notification)
{
    // The type comes from the notice itself, so no list object is needed here.
    refreshFor(notification.type);
}

void ListsControllerListChangeObserver::onTitleChanged(
    const librarian::ListNotification::TitleChanged& notification)
{
    if (notification.list)
        refreshFor(notification.list->m_type.value());
}

void ListsControllerListChangeObserver::onTrackCountChanged(
    const librarian::ListNotification::TrackCountChanged& notification)
{
    if (const auto* byPath =
            std::get_if<librarian::ListNotification::ListByPath>(&notification.designation)) {
        refreshFor(byPath->type);
        return;
    }
    // The database that maps the id knows the list's kind; asked on the controller's thread,
    // away from whatever lock the poster holds.
    const long long id = std::get<long long>(notification.designation);
    // Copied to locals so that the queued call does not capture this observer, which may be gone
    // when it runs.
    ListsController* controller = m_controller;
    // Held weakly so that a waiting call does not keep the library alive.
    const std::weak_ptr<librarian::Librarian> weak = m_librarian;
    // With the controller as context object, Qt discards the call if the controller is destroyed
    // first.
    QMetaObject::invokeMethod(controller, vey::handedOver([controller, weak, id] {
                                  const std::shared_ptr<librarian::Librarian> library = weak.lock();
                                  if (!library)
                                      return;
                                  for (const std::shared_ptr<librarian::Database>& database :
                                       library->openDatabases())
                                      if (database->containsList(id)) {
                                          if (database->localListId(id).second == controller->listType())
                                              controller->scheduleRefresh();
                                          // The first database that contains the id settles the
                                          // matter, even when its type does not match.
                                          return;
                                      }
                              }),
                              Qt::QueuedConnection);
}
