#pragma once

#include <ThreadWeaver/JobInterface>

#include <QString>

// The registry of drives that running jobs hold open, so that a drive can be freed before it
// is ejected. Jobs register with the job pointer they run under; any thread may call.
class DrivesInUseInterface
{
public:
    virtual ~DrivesInUseInterface() = default;
    virtual void addDriveInUse(const ThreadWeaver::JobPointer& job, const QString& path) = 0;
    virtual void removeDriveInUse(const ThreadWeaver::JobPointer& job, const QString& path) = 0;
};
