#pragma once

#include <QObject>

namespace veyAssignments {
namespace Midi {

// What controller assignment scripts reach of the application. So far: the process exit
// code, which main returns when the run itself ended with 0.
class ScriptRoot : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void setExitCode(int code);
    int exitCode() const;
};

// The process-wide exit code (0 at start); any thread.
int processExitCode();
void setProcessExitCode(int code);

} // namespace Midi
} // namespace veyAssignments
