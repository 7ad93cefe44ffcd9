/*
 * Holds back store and command requests on a property until the user agrees to them. The
 * refcounted filter registered with the property forwards a request to decide, which either lets
 * it pass or records it as pending, emits userInputRequired and refuses it. acceptChange marks the
 * pending request as accepted and sends it to the map again, where decide recognises it. The
 * request fields share one mutex, which is released before a signal is emitted or the map or QML
 * is called, so handlers may call back into the item.
 */
#include "core/qml/QmlPropertyFilter.h"

#include "core/statetree/StateMap.h"

#include <QThread>

#include <cstring>

namespace {

bool sameValue(const State& a, const State& b)
{
    if (a.type != b.type || a.size != b.size)
        return false;
    // Two empty values are equal whatever their pointers, and a shared buffer needs no comparison.
    // Below, a null buffer with a non-zero size therefore differs from a non-null one.
    if (a.size == 0 || a.data == b.data)
        return true;
    return a.data && b.data && std::memcmp(a.data, b.data, size_t(a.size)) == 0;
}

} // namespace

bool TheFilter::accept(int mode, const State& value)
{
    // Recursive, because a userInputRequired handler may call acceptChange on this thread, and the
    // re-applied request can come back here while the outer call still holds the mutex.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_item ? m_item->decide(mode, value) : true;
}

void TheFilter::clearItem()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_item = nullptr;
}

QmlPropertyFilter::QmlPropertyFilter(QQuickItem* parent)
    : QQuickItem(parent), m_filter(vey::makeRefcounted<TheFilter>(this))
{
}

QmlPropertyFilter::~QmlPropertyFilter()
{
    // Must come first: the filter is refcounted and can outlive the item, and after this call no
    // decide is running on members about to be destroyed.
    m_filter->clearItem();
    if (m_attachedTo)
        m_attachedTo->removeFilter(m_filter.get());
    m_attachedTo.reset();
    std::lock_guard<std::mutex> lock(m_requestMutex);
    m_pendingValue = State();
    m_acceptedValue = State();
}

void QmlPropertyFilter::setFilterProperty(QObjProperty* property)
{
    if (m_filterProperty.data() == property)
        return;
    // Detaches through m_attachedTo, not the old m_filterProperty, which is a QPointer and may
    // have become null.
    if (m_attachedTo)
        m_attachedTo->removeFilter(m_filter.get());
    m_attachedTo.reset();
    m_filterProperty = property;
    if (property && property->property()) {
        m_attachedTo = property->property();
        m_attachedTo->addFilter(m_filter.get());
    }
    emit filterPropertyChanged();
}

void QmlPropertyFilter::setActive(bool active)
{
    if (m_active.exchange(active) == active)
        return;
    emit activeChanged();
}

int QmlPropertyFilter::pendingKind() const
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    return m_pendingKind;
}

State QmlPropertyFilter::pendingValue() const
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    return m_pendingValue;
}

void QmlPropertyFilter::setHeldCommand(int command)
{
    if (m_heldCommand.exchange(command) == command)
        return;
    emit heldCommandChanged();
}

bool QmlPropertyFilter::commandChangesValue(const State& command) const
{
    const vey::refptr<Property> property = m_attachedTo;
    const vey::refptr<Translator> translator = property ? property->translator() : vey::refptr<Translator>();
    // Without a translator the effect cannot be computed, so the command counts as a change and
    // can be held.
    if (!translator)
        return true;
    const State current = translator->snapshot();
    const State result = translator->transformValue(current, command);
    return result.type != State::NoValue && !sameValue(result, current);
}

bool QmlPropertyFilter::isActiveNow()
{
    QMetaMethod method;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        if (!m_isActiveLookedUp) {
            // A QML object's meta-object is its dynamic one, which holds the skin's functions.
            const QMetaObject* meta = metaObject();
            const int index = meta->indexOfMethod("isActive()");
            if (index >= 0)
                m_isActiveMethod = meta->method(index);
            // Set even when the function is missing, so an unsuccessful search is not repeated.
            m_isActiveLookedUp = true;
        }
        method = m_isActiveMethod;
    }
    // Only the item's own thread can call into QML; a request from elsewhere goes by active.
    if (method.isValid() && QThread::currentThread() == thread()) {
        QVariant result;
        if (method.invoke(this, Qt::AutoConnection, Q_RETURN_ARG(QVariant, result)))
            return result.toBool();
    }
    return active();
}

bool QmlPropertyFilter::decide(int mode, const State& value)
{
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        // An accepted request is matched by kind and content, whatever thread it arrives on.
        // Clearing the record lets it pass this way once.
        if (mode == m_acceptedKind && sameValue(value, m_acceptedValue)) {
            m_acceptedKind = -1;
            m_acceptedValue = State();
            return true;
        }
    }
    // A command re-applied by acceptChange is checked again as the store of its result; the
    // user has already agreed to both.
    if (m_reapplyingThread.load() == QThread::currentThreadId())
        return true;
    if (mode != Property::Filter::Store && mode != Property::Filter::Command)
        return true;
    const int held = m_heldCommand.load();
    // With held at 5, a store passes, a command of type 3 passes, and so does one of type 5 that
    // leaves the value as it is. With held at 0 this test lets nothing through.
    if (held != 0 && (mode != Property::Filter::Command || value.type != held || !commandChangesValue(value)))
        return true;
    if (!isActiveNow())
        return true;
    {
        // Recorded before the signal, so that a directly connected handler can already read or
        // accept it. A later held request replaces an earlier one.
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_pendingKind = mode;
        m_pendingValue = value;
    }
    emit userInputRequired();
    return false;
}

void QmlPropertyFilter::acceptChange()
{
    if (!m_filterProperty)
        return;
    int kind = 0;
    State value;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_acceptedKind = m_pendingKind;
        m_acceptedValue = m_pendingValue;
        kind = m_pendingKind;
        value = m_pendingValue;
    }
    vey::refptr<Property> property = m_filterProperty->property();
    vey::refptr<StateMap> map = property ? property->stateMap() : nullptr;
    if (map && (kind == Property::Filter::Command || kind == Property::Filter::Store)) {
        const QByteArray path = property->path().toUtf8();
        // Marks only this thread, so requests made elsewhere during the call are still checked.
        m_reapplyingThread.store(QThread::currentThreadId());
        if (kind == Property::Filter::Command)
            map->requestValue(path, value);
        else
            map->setValue(path, value);
        m_reapplyingThread.store(nullptr);
    }
    emit changeAccepted();
}
