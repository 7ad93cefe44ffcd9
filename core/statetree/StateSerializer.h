#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/State.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class StateMap;

// Lets an owner rewrite values on their way into a state file.
class StateTransformer
{
public:
    virtual ~StateTransformer() = default;
    // path: the property path, without a trailing "/".
    virtual State transform(const QString& path, const State& value) = 0;
};

// Writes subtrees of a state map into a JSON state file:
// {"info": {"version": ...}, "data": {<last component of each root path>: node or property}}.
// A node object holds "type" (its kind, when not empty), "childorder" (its children in list
// order) and "children" (when any child was written); a property object holds its numeric
// "type" tag and what its translator writes.
class StateSerializer
{
public:
    explicit StateSerializer(const vey::refptr<StateMap>& stateMap, StateTransformer* transformer = nullptr);
    virtual ~StateSerializer();

    // Root paths end in "/". The file is replaced only once it has been written completely,
    // so a crash or power loss while writing keeps the previous file. False when nothing was
    // written; a failure to gather the state or to write it is logged with the file name and
    // the system's reason.
    bool writeToFile(const QString& fileName, const QStringList& rootPaths, const QString& version);
    // The document writeToFile writes; ok tells whether the last root path was written.
    QJsonObject toJsonObject(const QStringList& rootPaths, const QString& version, bool* ok = nullptr);

    // memberName: the name the child is stored under; empty takes the path's last component
    // (a root path).
    virtual bool serializeChild(QJsonObject& target, const QString& path, const QString& type,
                                const QString& memberName = QString());
    bool serializeProperty(QJsonObject& target, const QString& path, const QString& name);
    bool serializeNode(QJsonObject& target, const QString& path, const QString& type, const QString& name);

private:
    vey::refptr<StateMap> m_stateMap;
    StateTransformer* m_transformer;
};
