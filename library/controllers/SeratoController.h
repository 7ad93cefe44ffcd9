#pragma once

#include "library/controllers/IntegrationController.h"

class veyDeviceHotPlugger;

// The Serato collections of the drives in the browser, the node "Serato" under the library
// node. "StopRefreshing" stops a running update.
class SeratoController : public IntegrationController
{
    Q_OBJECT

public:
    SeratoController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                     std::weak_ptr<librarian::Librarian> librarian,
                     const vey::refptr<veyDeviceHotPlugger>& hotPlugger,
                     LibrarianCollectionController* collectionController, JobController* jobController,
                     LibrarianController* libraryController);
    ~SeratoController() override;

    void stateChanged(Property* property) override;

public slots:
    // Once the start-up is complete, a running update is stopped and a new one queued.
    void updateDatabase() override;

private:
    vey::refptr<Property> m_stopRefreshing;
    vey::WeakRef<veyDeviceHotPlugger> m_hotPlugger;
};
