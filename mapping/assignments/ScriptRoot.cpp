/*
 * Gives scripts an object for the exit code, state-map properties and quitting. The exit code sits
 * in one process-wide atomic shared by all instances and the free functions, while property
 * wrappers are cached per instance. Without a state map, property look-ups give null and quitting
 * goes straight to the event loop.
 */
#include "assignments/ScriptRoot.h"

#include "statetree/QThreadAwareProperty.h"
#include "statetree/StateMap.h"
#include "translators/TwoStateTranslator.h"
#include "util/QuitReasonFile.h"

#include <QCoreApplication>

#include <atomic>

namespace veyAssignments {
namespace Midi {

namespace {
std::atomic<int> g_exitCode{0};
}

int processExitCode()
{
    return g_exitCode.load();
}

void setProcessExitCode(int code)
{
    g_exitCode.store(code);
}

ScriptRoot::ScriptRoot(QObject* parent) : QObject(parent) {}

ScriptRoot::ScriptRoot(const vey::refptr<StateMap>& stateMap, QObject* parent)
    : QObject(parent), m_stateMap(stateMap)
{
}

ScriptRoot::~ScriptRoot()
{
    for (auto& entry : m_wrappers)
        delete entry.second;
}

void ScriptRoot::setExitCode(int code)
{
    setProcessExitCode(code);
}

int ScriptRoot::exitCode() const
{
    return processExitCode();
}

QThreadAwareProperty* ScriptRoot::getProperty(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || !m_stateMap)
        return nullptr;
    const QByteArray key = path.toUtf8();
    if (!m_stateMap->hasProperty(key))
        return nullptr;
    vey::refptr<Property> property = m_stateMap->findProperty(key);
    // Indexing inserts a null entry for a property not seen before, and the reference lets the
    // creation below fill that same entry.
    QThreadAwareProperty*& wrapper = m_wrappers[property.get()];
    if (!wrapper)
        wrapper = QThreadAwareProperty::create(property, thread());
    return wrapper;
}

void ScriptRoot::quit(int reason, bool force)
{
    // A reason equal to the current one is not written to the file again.
    if (reason != vey::processQuitReason()) {
        vey::setProcessQuitReason(reason);
        vey::writeQuitReason(reason);
    }
    vey::refptr<TwoStateTranslator> quitSwitch;
    if (m_stateMap && m_stateMap->hasProperty(QByteArray("/Client/Quit")))
        quitSwitch = translatorCast<TwoStateTranslator>(m_stateMap->findProperty("/Client/Quit"));
    if (force || !quitSwitch) {
        QCoreApplication::quit();
        return;
    }
    quitSwitch->toggle(true);
}

} // namespace Midi
} // namespace veyAssignments
