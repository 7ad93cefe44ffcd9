#pragma once

#include "refcount/Refcounted.h"

#include <QObject>

#include <map>

class Property;
class QThreadAwareProperty;
class StateMap;

namespace veyAssignments {
namespace Midi {

// What controller assignment scripts reach of the application ("Tessel" in their context):
// the process exit code, thread-aware property access and a way to quit.
class ScriptRoot : public QObject
{
    Q_OBJECT
public:
    explicit ScriptRoot(QObject* parent = nullptr);
    explicit ScriptRoot(const vey::refptr<StateMap>& stateMap, QObject* parent = nullptr);
    ~ScriptRoot() override;

    const vey::refptr<StateMap>& stateMap() const { return m_stateMap; }

public slots:
    void setExitCode(int code);
    int exitCode() const;

    // The wrapper of the property at an absolute path, one per property, living on this
    // object's thread; null for a relative path or a path the map does not have.
    QThreadAwareProperty* getProperty(const QString& path);
    // Records the reason, then asks for the application's ordinary shut-down through
    // "/Client/Quit" (or quits the event loop at once when forced or without that property).
    void quit(int reason, bool force);
    void quit(int reason) { quit(reason, false); }
    void quit() { quit(0, false); }

private:
    vey::refptr<StateMap> m_stateMap;
    std::map<Property*, QThreadAwareProperty*> m_wrappers;
};

// The process-wide exit code (0 at start); any thread.
int processExitCode();
void setProcessExitCode(int code);

} // namespace Midi
} // namespace veyAssignments
