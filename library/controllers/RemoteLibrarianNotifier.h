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
}

// Tells the other players of the library's own list and track changes through
// "/Client/Broadcast/Send", and lives as long as the observer of theirs. Least form: the
// observer, the library and the send property it keeps; the messages are not built yet: the
// library's list notifications do not mark the changes that came from another player, and
// a change must not travel back to it.
class RemoteLibrarianNotifier : public QObject, public vey::Notifier::Observer
{
    Q_OBJECT

public:
    RemoteLibrarianNotifier(std::shared_ptr<RemoteLibrarianObserver> observer,
                            std::shared_ptr<librarian::Librarian> librarian,
                            const vey::refptr<StateMap>& stateMap);
    ~RemoteLibrarianNotifier() override;

    const std::shared_ptr<RemoteLibrarianObserver>& observer() const { return m_observer; }

private:
    vey::refptr<Property> m_sendProperty;
    std::shared_ptr<RemoteLibrarianObserver> m_observer;
    std::shared_ptr<librarian::Librarian> m_librarian;
};
