#pragma once

#include "core/refcount/Refcounted.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVector3D>

#include <array>
#include <map>

class Property;
class QObjProperty;
class QThreadAwareProperty;
class StateMap;

namespace veyAssignments {
namespace Midi {

class DeviceAdapter;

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
    // The controller whose custom properties createProperty makes (not owned).
    void setAdapter(DeviceAdapter* adapter) { m_adapter = adapter; }
    DeviceAdapter* adapter() const { return m_adapter; }
    // Where writeToFile may write; a relative name is taken inside the base folder.
    void setScriptFolders(const QStringList& folders, const QString& base)
    {
        m_scriptFolders = folders;
        m_scriptBase = base;
    }

    // The standard (reflected, zlib and PNG) CRC-32 table and the CRC of a buffer, continued
    // from an earlier value.
    static const std::array<quint32, 256>& crcTable();
    static quint32 crc32(quint32 crc, const char* data, qint64 size);

public slots:
    // Failures are logged only: scripts have no way to handle them.
    void writeToFile(const QString& filename, const QString& content);
    // The file as UTF-8, or "Couldn't find <name>".
    QString readFromFile(const QString& fileName);
    // Runs the boot-environment tool (argv only, never a shell) to store "serial#".
    void setDeviceSerialNumber(const QString& serial);
    uint getCrcFromFile(const QString& fileName);
    bool fileExists(const QString& fileName);
    int fileSize(const QString& fileName);
    // A slice of a file as 7-bit groups in lower-case hex; empty unless the length is a
    // multiple of 49 (whole groups of 8 bytes on both sides), null when the file can't be read.
    QString get7BitDataFromFile(const QString& fileName, int position, int length);
    void setExitCode(int code);
    int exitCode() const;
    int quitReason() const;

    // The wrapper of the property at an absolute path, one per property, living on this
    // object's thread; null for a relative path or a path the map does not have.
    QThreadAwareProperty* getProperty(const QString& path);
    // The controller's property "Custom/<name>" of the type, reset to its default, as its
    // cached wrapper; null without a controller or when the adapter refuses.
    QThreadAwareProperty* createProperty(const QString& name, int type);
    // Records the reason, then asks for the application's ordinary shut-down through
    // "/Client/Quit" (or quits the event loop at once when forced or without that property).
    void quit(int reason, bool force);
    void quit(int reason) { quit(reason, false); }
    void quit() { quit(0, false); }
    // A plain wrapper, owned by this root (not by the QML engine); null for relative or
    // absent paths.
    QObjProperty* getThreadUnawareProperty(const QString& path);
    QVector3D colorToVector(const QColor& color);
    QStringList entryList(const QUrl& url, const QStringList& nameFilters, bool recursive);
    QObject* createPositionItem(const QString& path);
    void destroyPositionItem(QObject* positionItem);

private:
    vey::refptr<Property> existingProperty(const QString& path) const;

    QThreadAwareProperty* wrapperOf(const vey::refptr<Property>& property);

    vey::refptr<StateMap> m_stateMap;
    DeviceAdapter* m_adapter = nullptr;
    QStringList m_scriptFolders;
    QString m_scriptBase;
    std::map<Property*, QThreadAwareProperty*> m_wrappers;
    std::map<Property*, QObjProperty*> m_plainWrappers;
};

// The tool that writes the boot environment ("fw_setenv" unless set); any thread.
QString serialNumberTool();
void setSerialNumberTool(const QString& path);

// The process-wide exit code (0 at start); any thread.
int processExitCode();
void setProcessExitCode(int code);

} // namespace Midi
} // namespace veyAssignments
