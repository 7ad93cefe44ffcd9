/*
 * Puts a QObject face on a shared property by asking the property afresh on each read and turning
 * its translator callback into a signal. Observation starts in the constructor or when a subclass
 * calls startObserving, and destruction cuts the callbacks off before the references go.
 */
#include "core/statetree/QObjProperty.h"

#include "core/statetree/RedirectProperty.h"

#include <QQmlEngine>
#include <QtGlobal>

QObjProperty::QObjProperty()
{
    qFatal("QObjProperty::QObjProperty may never be called!");
}

QObjProperty::QObjProperty(const vey::refptr<Property>& property, QObject* parent)
    : QObjProperty(property, parent, true)
{
}

QObjProperty::QObjProperty(const vey::refptr<Property>& property, QObject* parent, bool observeNow)
    : QObject(parent), m_property(property)
{
    if (observeNow)
        startObserving();
}

QObjProperty::~QObjProperty()
{
    stopForwarding();
    if (m_property)
        m_property->removeObserver(forwarder());
    m_translator.reset();
    m_property.reset();
}

void QObjProperty::startObserving()
{
    // Tells us at once when the property already has a value.
    if (m_property)
        m_property->addObserver(forwarder());
}

Translator* QObjProperty::translator()
{
    if (!m_property)
        return nullptr;
    vey::refptr<Translator> current = m_property->translator();
    // Handed out by a method call too, where QML would otherwise take ownership and delete it.
    if (current && current != m_translator)
        QQmlEngine::setObjectOwnership(current.get(), QQmlEngine::CppOwnership);
    // The kept reference holds the returned raw pointer alive until a later call finds another
    // translator.
    m_translator = current;
    return m_translator.get();
}

int QObjProperty::translatorType() const
{
    return m_property ? m_property->type() : State::NoValue;
}

QString QObjProperty::path() const
{
    return m_property ? m_property->path() : QString();
}

QString QObjProperty::realPath() const
{
    if (!m_property)
        return QString();
    // A redirect's path() answers for its target, so its own path needs a separate call.
    if (auto* redirect = dynamic_cast<RedirectProperty*>(m_property.get()))
        return redirect->ownPath();
    return m_property->path();
}

void QObjProperty::translatorChanged(Property*, Translator*)
{
    // The overload without arguments is the signal; the one with two is this callback.
    emit translatorChanged();
}
