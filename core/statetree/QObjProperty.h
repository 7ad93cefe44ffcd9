#pragma once

#include "core/statetree/QPropertyObserver.h"
#include "core/statetree/Translator.h"

#include <QObject>
#include <QString>

// The QObject that QML gets for a property path. Its signals are emitted on the thread that
// stored the property's value; Qt queues them to receivers on other threads.
class QObjProperty : public QObject, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(Translator* translator READ translator NOTIFY translatorChanged)
    Q_PROPERTY(int translatorType READ translatorType NOTIFY translatorChanged)
    Q_PROPERTY(QString path READ path NOTIFY translatorChanged)
    Q_PROPERTY(QString realPath READ realPath CONSTANT)

public:
    // Needed only by the QML type registration; instances are made around a property.
    QObjProperty();
    QObjProperty(const vey::refptr<Property>& property, QObject* parent);
    ~QObjProperty() override;

    const vey::refptr<Property>& property() const { return m_property; }
    // The property's path; for a redirect its target's.
    QString path() const;
    // For a redirect its own path, else as path.
    QString realPath() const;

    void translatorChanged(Property* property, Translator* translator) override;

public slots:
    Translator* translator();
    int translatorType() const;

signals:
    void translatorChanged();

protected:
    // For subclasses that must finish their own construction before the first callback.
    QObjProperty(const vey::refptr<Property>& property, QObject* parent, bool observeNow);
    void startObserving();

private:
    vey::refptr<Property> m_property;
    vey::refptr<Translator> m_translator;
};
