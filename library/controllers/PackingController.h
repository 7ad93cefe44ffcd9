#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class JobController;
class JobEndBeacon;
namespace ThreadWeaver {
class JobInterface;
}

// Packing copies tracks with their files onto another drive, the node "Packing" under the
// library node. Least form: the queue of the packing jobs.
class PackingController : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    PackingController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                      JobController* jobController);
    ~PackingController() override;

    // Enqueues a packing job, interruptable and beside other jobs; packing jobs run one at a
    // time. Without a job controller the job is dropped and no beacon comes back.
    QSharedPointer<JobEndBeacon> enqueuePackingJob(ThreadWeaver::JobInterface* job,
                                                   const QString& displayName, const QString& iconName);

private:
    QPointer<JobController> m_jobController;
};
