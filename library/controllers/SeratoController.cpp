/*
 * Answers a stop trigger and update requests by interrupting and queuing import jobs for the
 * Serato databases. A stop arrives as a property change, is moved to the controller's own thread
 * and is reset once handled. An update request first interrupts whatever runs, then builds a new
 * job and hands it to the queue.
 */
#include "library/controllers/SeratoController.h"

#include "core/statetree/StateValue.h"
#include "core/thread/ThreadHop.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "library/controllers/LibrarianController.h"
#include "library/import/ThirdPartyUpdateJob.h"
#include "library/jobs/JobIconNames.h"
#include "translators/TwoStateTranslator.h"

#include <ThreadWeaver/ResourceRestrictionPolicy>

SeratoController::SeratoController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                   std::weak_ptr<librarian::Librarian> librarian,
                                   const vey::refptr<veyDeviceHotPlugger>& hotPlugger,
                                   LibrarianCollectionController* collectionController,
                                   JobController* jobController, LibrarianController* libraryController)
    : IntegrationController(parent, "Serato", stateMap, std::move(librarian), collectionController,
                            jobController, libraryController, 8),
      m_hotPlugger(hotPlugger)
{
    m_stopRefreshing =
        createProperty("StopRefreshing", StateValue::makeActionTriggerValue("", "On"), Observe);
}

SeratoController::~SeratoController() = default;

void SeratoController::stateChanged(Property* property)
{
    if (!property || property != m_stopRefreshing.get())
        return;
    // When the hop takes the call over, the lambda enters this method again with the held property
    // and this pass ends.
    if (hopToThreadOf(this, property, [this](Property* held) { stateChanged(held); }))
        return;
    const vey::refptr<TwoStateTranslator> stop = translatorCast<TwoStateTranslator>(m_stopRefreshing);
    // The reset below also changes this property; should that be reported back here, the off state
    // ends the second pass without another interruption.
    if (!stop || !stop->state())
        return;
    interruptDatabaseUpdate();
    stop->toggleOff();
}

void SeratoController::updateDatabase()
{
    if (!isReady())
        return;
    interruptDatabaseUpdate();
    vey::refptr<veyDeviceHotPlugger> plugger = m_hotPlugger.lock();
    // The storage layer may be attached to the library after this controller was made.
    if (!plugger)
        if (LibrarianController* library = m_libraryController.data())
            plugger = library->hotPlugger();
    auto* job = new SeratoUpdateJob(m_librarian.lock(), stateMap(), plugger);
    // Two updates of the Serato databases never run at once.
    static ThreadWeaver::ResourceRestrictionPolicy oneSeratoUpdateAtATime(1);
    // The policy is static, so all controllers of this class share it and its address stays valid
    // after this call. It is set before queuing, so the job cannot start unrestricted.
    assignJobQueuePolicy(job, &oneSeratoUpdateAtATime);
    enqueueUpdateJob(job, QStringLiteral("Import Serato Library"),
                     QString::fromLatin1(JobIconNames::UpdateSerato));
}
