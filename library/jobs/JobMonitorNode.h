#pragma once

#include "core/statetree/StateNode.h"

#include <ThreadWeaver/JobInterface>

#include <QObject>
#include <QString>

#include <atomic>

// The node "/Jobs/Job_<n>" of one job: its name, icon, status, progress and progress message
// for the GUI, and "RequestAbort" to stop it. Lives on the main thread; holds the job.
class JobMonitorNode : public QObject, public StateNode
{
    Q_OBJECT

public:
    JobMonitorNode(const ThreadWeaver::JobPointer& job, const QString& displayName, const QString& iconName,
                   vey::INode* parent, const std::string& nodeName, const vey::refptr<StateMap>& stateMap,
                   bool interruptable);
    ~JobMonitorNode() override;

    // Status changes; callable from any thread. Once failed, the node never shows success.
    void markRunning();
    void markSucceeded();
    void markFailed();
    bool hasFailed() const { return failed.load(); }

    const ThreadWeaver::JobPointer& monitoredJob() const { return job; }
    QString displayName() const;

    void stateChanged(Property* property) override;

public slots:
    // A fraction from 0 to 1; a negative one shows 0 and makes "Progress" not editable.
    void onJobProgress(ThreadWeaver::JobPointer job, float progress);
    void onJobProgressMessage(ThreadWeaver::JobPointer job, QString message);

private:
    void selectStatus(const QString& status);

    vey::refptr<Property> statusProperty;
    vey::refptr<Property> progressProperty;
    vey::refptr<Property> progressMessageProperty;
    vey::refptr<Property> nameProperty;
    vey::refptr<Property> iconProperty;
    vey::refptr<Property> requestAbortProperty;
    ThreadWeaver::JobPointer job;
    std::atomic<bool> failed{false};
};
