/*
 * Runs between 100 and 1099 steps, each reporting its fraction and the steps left and then
 * sleeping up to 9 ms, with the stop flag tested before each step.
 */
#include "library/jobs/FakeJob.h"

#include <QThread>

#include <cstdlib>

void FakeJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    const int steps = std::rand() % 1000 + 100;
    for (int k = 0; k < steps; ++k) {
        if (stopRequested.load()) {
            // Stopped early: the count-down did not run to its end.
            setStatus(Status_Aborted);
            return;
        }
        reportProgress(self, float(k) / float(steps));
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(steps - 1 - k));
        QThread::msleep(unsigned(std::rand() % 10));
    }
}
