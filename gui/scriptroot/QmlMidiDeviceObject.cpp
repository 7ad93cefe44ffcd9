/*
 * Hands QML an observer for a control path and keeps it in step with the string map in the
 * followed property. A change notice is brought to the object's own thread, where refresh copies
 * the map's entries into the observers. A new observer goes through the same refresh, so it starts
 * with its current value.
 */
#include "gui/scriptroot/QmlMidiDeviceObject.h"

#include "core/statetree/Translator.h"

#include <QThread>
#include <QVariantMap>

void QmlMidiDeviceObjectObserver::setAssignmentPath(const QString& path)
{
    if (m_assignmentPath == path)
        return;
    m_assignmentPath = path;
    emit assignmentPathChanged();
}

QmlMidiDeviceObject::QmlMidiDeviceObject(QObject* parent) : QObject(parent) {}

QmlMidiDeviceObject::~QmlMidiDeviceObject()
{
    if (m_observed)
        m_observed->removeObserver(this);
}

void QmlMidiDeviceObject::setObservedProperty(const vey::refptr<Property>& property)
{
    if (m_observed)
        m_observed->removeObserver(this);
    m_observed = property;
    if (m_observed)
        m_observed->addObserver(this);
}

void QmlMidiDeviceObject::stateChanged(Property* property)
{
    if (QThread::currentThread() != thread()) {
        // The captured reference keeps the property alive until the queued call runs.
        QMetaObject::invokeMethod(
            this, [this, held = vey::refptr<Property>(property)] { refresh(held.get()); },
            Qt::QueuedConnection);
        return;
    }
    refresh(property);
}

QmlMidiDeviceObjectObserver* QmlMidiDeviceObject::getObjectObserver(const QString& path)
{
    // This refers to the slot in the map, which holds null for a new path, so the assignment below
    // also stores the observer.
    QmlMidiDeviceObjectObserver*& observer = m_observers[path];
    if (!observer) {
        observer = new QmlMidiDeviceObjectObserver(this);
        refresh(m_observed.get());
    }
    return observer;
}

void QmlMidiDeviceObject::refresh(Property* property)
{
    // A queued call can arrive after another property was set; the old one no longer matches and
    // is dropped.
    if (!property || property != m_observed.get())
        return;
    const vey::refptr<Translator> translator = property->translator();
    // Only a string map (its entries as a map of texts) says which control has which
    // assignment; any other value leaves the observers as they are.
    const QVariant value = translator ? translator->property("entries") : QVariant();
    if (value.userType() != QMetaType::QVariantMap)
        return;
    const QVariantMap entries = value.toMap();
    // With observers for A and B and a map holding just A, B stays in this list and gets an empty
    // path.
    QStringList unmapped = m_observers.keys();
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const QString value = entry.value().toString();
        if (QmlMidiDeviceObjectObserver* observer = m_observers.value(entry.key()))
            observer->setAssignmentPath(value);
        unmapped.removeAll(entry.key());
    }
    for (const QString& path : unmapped)
        m_observers.value(path)->setAssignmentPath(QString());
}
