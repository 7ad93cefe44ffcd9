#pragma once

#include "core/statetree/QPropertyObserver.h"
#include "core/statetree/Translator.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>

class QThread;

// A property wrapper for QML on another thread (a controller script's thread): it keeps a
// private translator of the property that lives on the wrapper's thread, so bindings there get
// the translator's signals on their own thread while the engine stores values elsewhere.
//
// A new translator is built on the storing thread, moved to the wrapper's thread and installed
// there; while one is on its way, value changes are not copied into the old one.
class QThreadAwareProperty : public QObject, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(Translator* translator READ translator NOTIFY translatorChanged)
    Q_PROPERTY(int translatorType READ translatorType NOTIFY translatorChanged)
    Q_PROPERTY(QString path READ path CONSTANT)

public:
    // Needed only by a QML type registration: refused, the object stays unbound.
    QThreadAwareProperty();
    // Does not observe yet: see create().
    explicit QThreadAwareProperty(const vey::refptr<Property>& property, QObject* parent = nullptr);
    ~QThreadAwareProperty() override;

    // A wrapper living on the thread, owned by the program (never by QML), observing the property.
    static QThreadAwareProperty* create(const vey::refptr<Property>& property, QThread* thread);

    const vey::refptr<Property>& property() const { return m_property; }
    int pendingChanges() const { return m_pendingChanges.load(); }

    void translatorChanged(Property* property, Translator* translator) override;
    void stateChanged(Property* property) override;

public slots:
    // The private translator; null when asked on another thread.
    Translator* translator() const;
    int translatorType() const;
    QString path() const;
    void changeTranslator(vey::refptr<Translator> translator);

signals:
    void translatorChanged();

private:
    vey::refptr<Translator> currentTranslator() const;

    vey::refptr<Property> m_property;
    vey::refptr<Translator> m_translator;
    // Guards m_translator against readers on storing threads.
    mutable std::mutex m_translatorMutex;
    std::atomic<int32_t> m_pendingChanges{0};
};
