#include "library/controllers/RemoteLibrarianNotifier.h"

#include "library/controllers/RemoteLibrarianObserver.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"

RemoteLibrarianNotifier::RemoteLibrarianNotifier(std::shared_ptr<RemoteLibrarianObserver> observer,
                                                 std::shared_ptr<librarian::Librarian> librarian,
                                                 const vey::refptr<StateMap>& stateMap)
    : m_observer(std::move(observer)), m_librarian(std::move(librarian))
{
    if (stateMap)
        m_sendProperty = stateMap->findProperty("/Client/Broadcast/Send");
}

RemoteLibrarianNotifier::~RemoteLibrarianNotifier()
{
    unsubscribeAll();
}
