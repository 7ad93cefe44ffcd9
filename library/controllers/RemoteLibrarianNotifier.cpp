#include "controllers/RemoteLibrarianNotifier.h"

#include "controllers/RemoteLibrarianObserver.h"
#include "statetree/Property.h"
#include "statetree/StateMap.h"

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
