/*
 * Builds a private translator on the thread that reports a translator change, fills it with the
 * live value and hands it to the wrapper's thread, where changeTranslator installs it. Later value
 * changes are copied into the installed translator by stateChanged. The pending counter joins the
 * two paths: translatorChanged raises it before building, changeTranslator lowers it after
 * installing, and stateChanged copies nothing until it is back at zero.
 */
#include "core/statetree/QThreadAwareProperty.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/TranslatorFactory.h"
#include "core/thread/HandOver.h"
#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QThread>

namespace {

void registerTranslatorRefType()
{
    static const int id = qRegisterMetaType<vey::refptr<Translator>>("vey::refptr<Translator>");
    Q_UNUSED(id)
}

// The value a reader of the property sees: for a redirect its target's.
State liveValue(const Property* property)
{
    vey::refptr<Translator> translator = property ? property->translator() : nullptr;
    return translator ? translator->snapshot() : State();
}

} // namespace

QThreadAwareProperty::QThreadAwareProperty()
{
    registerTranslatorRefType();
    qCritical().noquote() << QCoreApplication::translate("FatalWarning", "FATAL ERROR!!!");
}

QThreadAwareProperty::QThreadAwareProperty(const vey::refptr<Property>& property, QObject* parent)
    : QObject(parent), m_property(property)
{
    registerTranslatorRefType();
}

QThreadAwareProperty::~QThreadAwareProperty()
{
    stopForwarding();
    if (m_property)
        m_property->removeObserver(forwarder());
    // Swapped out under the lock but released only when the destructor returns, so letting go of
    // the translator never happens with the mutex held.
    vey::refptr<Translator> released;
    {
        std::lock_guard<std::mutex> lock(m_translatorMutex);
        released.swap(m_translator);
    }
    m_property.reset();
}

QThreadAwareProperty* QThreadAwareProperty::create(const vey::refptr<Property>& property, QThread* thread)
{
    // Made without a parent, because Qt refuses to move an object that has one.
    auto* wrapper = new QThreadAwareProperty(property);
    // Moved before it observes: the first translator must be sent to the final thread.
    if (thread)
        wrapper->moveToThread(thread);
    QQmlEngine::setObjectOwnership(wrapper, QQmlEngine::CppOwnership);
    if (property)
        property->addObserver(wrapper->forwarder());
    return wrapper;
}

vey::refptr<Translator> QThreadAwareProperty::currentTranslator() const
{
    std::lock_guard<std::mutex> lock(m_translatorMutex);
    return m_translator;
}

Translator* QThreadAwareProperty::translator() const
{
    if (QThread::currentThread() != thread())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_translatorMutex);
    return m_translator.get();
}

int QThreadAwareProperty::translatorType() const
{
    return m_property ? m_property->type() : 0;
}

QString QThreadAwareProperty::path() const
{
    return m_property ? m_property->path() : QString();
}

void QThreadAwareProperty::translatorChanged(Property* property, Translator*)
{
    m_pendingChanges.fetch_add(1);
    vey::refptr<Property> source(property);
    if (dynamic_cast<RedirectProperty*>(property)) {
        // A redirect's path() already names its target, so the lookup yields the target itself,
        // and the type and value below come from there.
        if (vey::refptr<StateMap> map = property->stateMap())
            source = map->findProperty(property->path());
    }
    vey::refptr<Translator> fresh;
    const int32_t type = source ? source->type() : State::NoValue;
    // Without a value fresh stays null, and changeTranslator still runs, to clear the old
    // translator and lower the counter.
    if (type != State::NoValue) {
        vey::refptr<StateMap> map = m_property ? m_property->stateMap() : nullptr;
        vey::refptr<TranslatorFactory> factory = map ? map->translatorFactory() : source->translatorFactory();
        if (factory)
            fresh = factory->create(vey::WeakRef<Property>(source.get()), type);
    }
    // The value goes in before the move, while the translator still belongs to this thread; Qt
    // lets an object be pushed only from the thread it lives on.
    if (fresh) {
        fresh->storeValue(liveValue(source.get()));
        fresh->moveToThread(thread());
    }
    if (QThread::currentThread() == thread()) {
        qCDebug(lcThreadAwareProperty) << "Calling changeTranslator";
        changeTranslator(fresh);
    } else {
        qCDebug(lcThreadAwareProperty) << "Invoking changeTranslator";
        // Built and filled here, taken up on the wrapper's thread.
        QMetaObject::invokeMethod(this, vey::handedOver([this, fresh] { changeTranslator(fresh); }),
                                  Qt::QueuedConnection);
    }
}

// Expects translatorChanged to have raised the counter once for each call. With two changes queued
// the counter is 2, and the first install leaves it at 1, so stateChanged still waits for the
// second.
void QThreadAwareProperty::changeTranslator(vey::refptr<Translator> translator)
{
    qCDebug(lcThreadAwareProperty) << "Changing Translator (" << translator.get() << ")";
    if (translator)
        QQmlEngine::setObjectOwnership(translator.get(), QQmlEngine::CppOwnership);
    {
        std::lock_guard<std::mutex> lock(m_translatorMutex);
        // The old translator now sits in the parameter and lives until the function returns, past
        // the signal, so bindings on this thread can switch away from it first.
        m_translator.swap(translator);
    }
    m_pendingChanges.fetch_sub(1);
    emit translatorChanged();
    qCDebug(lcThreadAwareProperty) << "Done (" << m_translator.get() << ")";
}

void QThreadAwareProperty::stateChanged(Property* property)
{
    // The translator on its way is built from the latest value.
    if (m_pendingChanges.load() != 0)
        return;
    // A counted copy, so an install meanwhile can't destroy the translator in use here.
    vey::refptr<Translator> translator = currentTranslator();
    if (!translator)
        return;
    translator->storeValue(liveValue(property));
    translator->notifyStateChanged();
}
