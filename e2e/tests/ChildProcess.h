#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

// A program the session starts: it gets SIGTERM when the test process ends in any way, so
// that a crashed or killed test leaves no player or recorder behind.
class ChildProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};
