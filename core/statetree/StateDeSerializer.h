#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/State.h"
#include "core/statetree/StateMap.h"

#include <QJsonObject>
#include <QString>

class StateNode;
class StateValueGuard;

// Told while a node's stored children are read back. The reader only resets the counters and
// calls report; how they advance is the receiver's business.
class StateRestoreProgress
{
public:
    virtual ~StateRestoreProgress() = default;
    virtual void report(const QString& text, float step) = 0;

    float done = 0.0f;
    float total = 0.0f;
};

// Reads a JSON state file back into a state map.
//
// Installed on a map as its pending state file (fromJson, StateMap::loadStateFile), it gives
// every property created meanwhile its stored value; nodes whose children are made on demand
// ask for their stored children with StateNode::restoreState. It can also apply a stored
// subtree to another place of the tree at once (restoreSubtree) or one node directly
// (restoreNode). Values read from a file are checked like any value from outside the process.
class StateDeSerializer : public IStateRestorer
{
public:
    // An empty application version accepts any file.
    StateDeSerializer(const vey::refptr<StateMap>& stateMap, const QString& applicationVersion);
    ~StateDeSerializer() override;

    // Reads the file and installs a new pending reader on the map (replacing any previous
    // one); the reader stays pending even when the file is missing or refused, and then
    // restores nothing. The owner ends the window with StateMap::endRestore. A refused file is
    // logged and moved aside before anything can be written over it: an unreadable one to
    // "<file>.bad", one of a newer version to "<file>.<its version>".
    static StateDeSerializer* fromJson(const vey::refptr<StateMap>& stateMap,
                                       const QString& applicationVersion, const QString& fileName);
    // The map's pending reader, if any.
    static StateDeSerializer* pending(const StateMap* stateMap);

    // Takes the file's top-level object; false when the file is of a higher version than the
    // application (or has no "info" while a version is expected).
    bool load(const QJsonObject& file);

    bool restoreProperty(const QJsonObject& json, const QString& prefix, const QString& path,
                         const State& defaultValue);
    bool restorePropertyWithDefault(const QJsonObject& object, const QString& path, const State& defaultValue,
                                    bool force);
    bool applyPropertyJson(const QJsonObject& object, const QString& path, bool force);
    // Applies the stored node at sourcePath (or all of "data") below destinationPath, which
    // ends in "/"; releases this reader when it is the map's pending one.
    bool restoreSubtree(const QJsonObject& file, const QString& sourcePath, const QString& destinationPath);
    bool restoreNodeJson(const QJsonObject& node, const QString& path);
    // Bit 0 of the flags: restore child nodes too. Children and kept properties that the
    // stored node does not list are removed from the node.
    bool restoreNode(StateNode* node, int flags, StateRestoreProgress* progress, bool force);
    // Forgets the file; when this is the map's pending reader, the map deletes it.
    void reset();

    bool restorePendingProperty(const QString& path, const State& defaultValue) override;

    // The stored object of a property or node of the pending file (path as in the map), or an
    // empty object.
    QJsonObject storedJson(const QString& path) const;

    QString fileVersion() const { return m_fileVersion; }
    QString applicationVersion() const { return m_applicationVersion; }

private:
    vey::refptr<StateMap> lockMap() const;
    // The object stored properties are looked up in while pending.
    QJsonObject pendingLookupObject() const;

    // Weak: the map owns its pending reader.
    vey::WeakRef<StateMap> m_stateMap;
    QString m_prefix;
    QString m_fileVersion;
    QString m_applicationVersion;
    QJsonObject m_current;
    QString m_sourcePath;
    QJsonObject m_data;
    vey::refptr<StateValueGuard> m_guard;
};

// State files are small; anything bigger is damage or a foreign file and is not read whole.
constexpr qint64 MaxStateFileSize = 16 * 1024 * 1024;

// The top-level object of a JSON file; empty when the file cannot be read or parsed, is larger
// than MaxStateFileSize or its top level is not an object.
QJsonObject readJsonObjectFile(const QString& fileName);
// The same; refusal tells why an existing file was not taken (empty when the file is missing or
// was read).
QJsonObject readStateFile(const QString& fileName, QString* refusal);
// Why a parsed state file cannot be a state file (a "data" object and, when a version is
// expected, a non-empty "info" object); empty when it can.
QString stateFileStructureProblem(const QJsonObject& document, bool versionExpected);
// A text from a file made fit to end a file name: letters, digits, ".", "-" and "_", no leading
// dot; "newer" when nothing is left.
QString safeFileNamePart(const QString& text);
// Moves the file to fileName + suffix, replacing an earlier one there; logs the outcome.
bool keepStateFileAside(const QString& fileName, const QString& suffix);
