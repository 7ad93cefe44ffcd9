#pragma once

#include "core/statetree/Property.h"

#include <QMap>
#include <QObject>
#include <QString>

// One control path of a MIDI controller as QML sees it: the assignment mapped to it.
class QmlMidiDeviceObjectObserver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString assignmentPath READ assignmentPath NOTIFY assignmentPathChanged)
    Q_PROPERTY(bool isAssigned READ isAssigned NOTIFY assignmentPathChanged)

public:
    using QObject::QObject;

    QString assignmentPath() const { return m_assignmentPath; }
    bool isAssigned() const { return !m_assignmentPath.isEmpty(); }
    void setAssignmentPath(const QString& path);

signals:
    void assignmentPathChanged();

private:
    QString m_assignmentPath;
};

// A MIDI controller for QML: which assignment each control path has, read from a string map of
// control paths to assignment paths ("/Client/Assignments/<name>/Assignment/SimpleAssignments").
// One observer per control path, kept for the object's life.
class QmlMidiDeviceObject : public QObject, public Property::Observer, public virtual vey::refcounted
{
    Q_OBJECT

public:
    explicit QmlMidiDeviceObject(QObject* parent = nullptr);
    ~QmlMidiDeviceObject() override;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // The string map to follow; null stops following.
    void setObservedProperty(const vey::refptr<Property>& property);
    const vey::refptr<Property>& observedProperty() const { return m_observed; }

    // A controller script may store the map on its MIDI thread: the observers are refreshed on
    // the object's own thread.
    void stateChanged(Property* property) override;
    virtual void refresh(Property* property);

public slots:
    QmlMidiDeviceObjectObserver* getObjectObserver(const QString& path);

private:
    QString m_name;
    vey::refptr<Property> m_observed;
    QMap<QString, QmlMidiDeviceObjectObserver*> m_observers;
};
