/*
 * Keeps the index from path to property and routes reads, writes, creation and change notices
 * through it. The path operations find or create the property and pass the call on, while
 * applyValue and writeValue take a property directly, run its filters, then store and report. The
 * index lock covers only the hash: references are copied out under it and used after it is
 * released. Deferred notifications go through a separate list with its own mutex, which the idle
 * thread drains. While a state file reader is installed, unforced creation asks it for a stored
 * value before using the default.
 */
#include "core/statetree/StateMap.h"

#include "core/statetree/Property.h"
#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/statetree/TranslatorFactory.h"
#include "core/util/SysRoot.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

StateMap::StateMap(const vey::refptr<TranslatorFactory>& factory) : m_translatorFactory(factory) {}

StateMap::~StateMap()
{
    // The map owns the reader, so one that endRestore has not removed is deleted here.
    delete m_deserializer.exchange(nullptr);
    if (m_idleContext) {
        // A QObject must not be deleted from another thread while its own thread may be delivering
        // events to it, so in that case the deletion is left to that thread's event loop.
        if (m_idleContext->thread() == QThread::currentThread())
            delete m_idleContext;
        else
            m_idleContext->deleteLater();
    }
}

vey::refptr<TranslatorFactory> StateMap::translatorFactory() const
{
    return m_translatorFactory;
}

vey::refptr<Property> StateMap::findProperty(const QByteArray& path)
{
    {
        // Lookups of existing paths can run side by side under the shared lock. The reference is
        // copied before the lock goes, so a concurrent removeProperty cannot destroy the object
        // being returned.
        std::shared_lock<std::shared_mutex> lock(m_indexLock);
        const auto found = m_index.constFind(path);
        if (found != m_index.constEnd())
            return found.value();
    }
    // Made outside the lock; when another thread inserted the path meanwhile, its object wins.
    vey::refptr<Property> created = vey::makeRefcounted<Property>(path, m_translatorFactory, this);
    vey::refptr<Property> existing;
    {
        std::unique_lock<std::shared_mutex> lock(m_indexLock);
        // For a missing path operator[] inserts a null reference, so a filled slot means that
        // another thread added the path between the two locks.
        vey::refptr<Property>& slot = m_index[path];
        if (slot)
            existing = slot;
        else
            slot = created;
    }
    // The losing thread returns before the report, so a creation is reported only by the thread
    // whose object entered the index.
    if (existing)
        return existing;
    writeToChannel(ReportCreate, path, State());
    return created;
}

vey::refptr<RedirectProperty> StateMap::redirectProperty(const QByteArray& path)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_indexLock);
        const auto found = m_index.constFind(path);
        if (found != m_index.constEnd()) {
            // A plain property does not end the search here; it is replaced further down.
            if (auto* redirect = dynamic_cast<RedirectProperty*>(found.value().get()))
                return vey::refptr<RedirectProperty>(redirect);
        }
    }
    vey::refptr<RedirectProperty> created =
        vey::makeRefcounted<RedirectProperty>(path, m_translatorFactory, this);
    vey::refptr<RedirectProperty> existing;
    vey::refptr<Property> displaced;
    {
        std::unique_lock<std::shared_mutex> lock(m_indexLock);
        vey::refptr<Property>& slot = m_index[path];
        if (auto* redirect = dynamic_cast<RedirectProperty*>(slot.get())) {
            existing = redirect;
        } else {
            // A missing path and a plain property both come here, because dynamic_cast of null
            // gives null. displaced then holds nothing or the old object.
            displaced = std::move(slot);
            slot = created;
        }
    }
    // Both are released here, outside the lock.
    if (existing)
        return existing;
    writeToChannel(ReportCreate, path, State());
    return created;
}

vey::refptr<RedirectProperty> StateMap::redirectProperty(const QString& path)
{
    return redirectProperty(path.toUtf8());
}

bool StateMap::hasProperty(const QByteArray& path) const
{
    std::shared_lock<std::shared_mutex> lock(m_indexLock);
    return m_index.contains(path);
}

void StateMap::removeProperty(const QByteArray& path)
{
    // Declared outside the block so that the reference is dropped after the lock: if the index was
    // the last holder, the property's destructor does not run while the index is locked. For an
    // unknown path take() gives null and nothing happens.
    vey::refptr<Property> removed;
    {
        std::unique_lock<std::shared_mutex> lock(m_indexLock);
        removed = m_index.take(path);
    }
}

void StateMap::setValue(const QByteArray& path, const State& value)
{
    vey::refptr<Property> p = findProperty(path);
    p->setValue(value, p->filterCount() > 0);
}

void StateMap::requestValue(const QByteArray& path, const State& command)
{
    vey::refptr<Property> p = findProperty(path);
    p->write(command, p->filterCount() > 0);
}

void StateMap::value(const QByteArray& path, State& out)
{
    vey::refptr<Property> p = findProperty(path);
    // The count matters to writeValue, which reports the current value ahead of a command only
    // while the request count is zero.
    p->incrementRequestCount();
    out = p->currentValue();
}

void StateMap::updateValue(const QByteArray& path, const State& value)
{
    vey::refptr<Property> p = findProperty(path);
    // Only an update that finds the property without a type is counted; updates of a typed
    // property leave the count alone.
    if (p->type() == State::NoValue)
        p->incrementRequestCount();
    p->set(value, true);
}

void StateMap::applyValue(Property* property, const State& value)
{
    // A refusing Store filter stops both the store and the report, so no value is announced that
    // the property does not hold.
    if (property->filterCount() > 0 && !property->passesFilters(Property::Filter::Store, value))
        return;
    property->set(value, true);
    reportValue(property->pathUtf8(), value);
}

void StateMap::writeValue(Property* property, const State& command)
{
    // Attribute commands are reported and go no further: they pass no filter, reach no translator
    // and leave the value as it is.
    if (command.type == State::AttributeFilterDelta || command.type == State::AttributeFlags) {
        reportRequest(property->pathUtf8(), command);
        return;
    }
    const bool filtered = property->filterCount() > 0;
    // Filters are asked twice. The Command filter sees the request before anything is reported,
    // and the Store filter below sees the computed result, by which time the request has already
    // been reported.
    if (filtered && !property->passesFilters(Property::Filter::Command, command))
        return;
    // With no request counted so far, the current value is reported first, so the report of the
    // command follows the value it applies to.
    if (property->requestCount() == 0)
        reportValue(property->pathUtf8(), property->currentValue());
    reportRequest(property->pathUtf8(), command);
    vey::refptr<Translator> translator = property->translator();
    if (!translator)
        return;
    // Long values (child lists) are edited where they are when no one else holds them; the
    // property then stores and announces the same buffer. A redirect stores into its own value,
    // not its target's, and a filter must see the new value before it is stored.
    if (!filtered && translator == property->ownTranslator() && translator->applyInPlace(command)) {
        property->set(translator->snapshot(), true);
        return;
    }
    // Reached when there are filters, when the translator is not the property's own, or when it
    // declined the edit in place. The new value is computed apart from the stored one, so a filter
    // can still refuse it.
    const State result = translator->transformValue(property->currentValue(), command);
    // A command the translator cannot apply gives no value; storing that would drop the
    // property's translator and with it its value.
    if (result.type == State::NoValue)
        return;
    if (filtered && !property->passesFilters(Property::Filter::Store, result))
        return;
    property->set(result, true);
}

void StateMap::propertyChanged(Property* property, const State& value)
{
    reportValue(property->pathUtf8(), value);
}

void StateMap::reportValue(const QByteArray& path, const State& value)
{
    writeToChannel(ReportValue, path, value);
}

void StateMap::reportSet(const QByteArray& path, const State& value)
{
    writeToChannel(ReportSet, path, value);
}

void StateMap::reportRequest(const QByteArray& path, const State& value)
{
    writeToChannel(ReportRequest, path, value);
}

void StateMap::writeToChannel(int kind, const QByteArray& path, const State& value)
{
    // There is no channel writer; only a reported set acts, on this map itself.
    if (kind == ReportSet)
        setValue(path, value);
}

vey::refptr<Property> StateMap::createProperty(const QByteArray& path, const State& defaultValue, bool force)
{
    vey::refptr<Property> p = findProperty(path);
    if (!force) {
        // A restored value ends the call before the default is looked at. A forced creation does
        // not ask the reader at all.
        if (IStateRestorer* restorer = deserializer()) {
            if (restorer->restorePendingProperty(QString::fromUtf8(path), defaultValue))
                return p;
        }
    }
    // A property just made by findProperty has no type and so takes a typed default. One that
    // already has the default's type keeps its value, and one of another type is overwritten.
    if (force || p->type() != defaultValue.type)
        p->setState(defaultValue);
    return p;
}

bool StateMap::restoreValue(const QByteArray& path, State& value)
{
    IStateRestorer* restorer = deserializer();
    if (!restorer || !restorer->restorePendingProperty(QString::fromUtf8(path), value))
        return false;
    // The reader puts the stored value into the property, not into the argument: value goes in as
    // the default and is read back here. On failure it keeps what the caller passed.
    value = findProperty(path)->currentValue();
    return true;
}

void StateMap::installDeserializer(IStateRestorer* restorer)
{
    // The exchange hands the old pointer to one caller only, so two threads installing at once
    // cannot both delete it. Installing the same reader again must not delete it, hence the
    // comparison.
    IStateRestorer* previous = m_deserializer.exchange(restorer, std::memory_order_acq_rel);
    if (previous != restorer)
        delete previous;
}

void StateMap::endRestore()
{
    // Deleting null does nothing, so this may be called without a reader installed.
    delete m_deserializer.exchange(nullptr, std::memory_order_acq_rel);
}

void StateMap::dumpStatistics()
{
    // The references are copied under the shared lock and the properties questioned after it,
    // which keeps property calls out of the locked section.
    QVector<vey::refptr<Property>> properties;
    {
        std::shared_lock<std::shared_mutex> lock(m_indexLock);
        properties.reserve(m_index.size());
        for (auto it = m_index.constBegin(); it != m_index.constEnd(); ++it)
            properties.append(it.value());
    }
    QVector<QByteArray> untyped;
    for (const vey::refptr<Property>& p : properties) {
        if (!p->translator())
            untyped.append(p->pathUtf8());
    }
    // A hash has no useful order; sorting makes two reports comparable.
    std::sort(untyped.begin(), untyped.end());

    QFile file(
        vey::devicePath(QCoreApplication::applicationDirPath() + QStringLiteral("/StateMapStatistics.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write("Properties without a translor:\n\n");
    for (const QByteArray& path : untyped)
        file.write("\t" + path + "\n");
    file.write("Properties without a translor END");
}

bool StateMap::deferNotification(Property*)
{
    return false;
}

QVariant StateMap::propertyVariant(const QString& path) const
{
    // Declared outside the block to keep the property alive once the lock is gone, even if its
    // path is removed meanwhile.
    vey::refptr<Property> p;
    {
        std::shared_lock<std::shared_mutex> lock(m_indexLock);
        const auto found = m_index.constFind(path.toUtf8());
        if (found == m_index.constEnd())
            return QVariant();
        p = found.value();
    }
    vey::refptr<Translator> translator = p->translator();
    if (!translator)
        return QVariant();
    return QVariant(translator->string());
}

QVariant StateMap::propertyVariant(const StateMap* map, const QString& path)
{
    return map ? map->propertyVariant(path) : QVariant();
}

void StateMap::setIdleThread()
{
    const Qt::HANDLE self = QThread::currentThreadId();
    // Must stay before the block below: registerThread takes m_pendingMutex itself, and a
    // std::mutex cannot be locked twice by one thread.
    registerThread(self);
    QObject* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        previous = m_idleContext;
        // The new object belongs to the calling thread, so calls queued to it run in that thread's
        // event loop.
        m_idleContext = new QObject;
        // A drain posted to the old context is lost when that object is deleted. Clearing the flag
        // lets the next queued property post one to the new context.
        m_drainPosted = false;
    }
    m_idleThread.store(self, std::memory_order_release);
    if (previous) {
        if (previous->thread() == QThread::currentThread())
            delete previous;
        else
            previous->deleteLater();
    }
}

bool StateMap::isIdleThread() const
{
    const Qt::HANDLE idle = idleThread();
    // Until setIdleThread has run the stored handle is null and every thread counts as idle.
    return !idle || idle == QThread::currentThreadId();
}

void StateMap::registerThread(Qt::HANDLE thread)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    if (!m_threads.contains(thread))
        m_threads.append(thread);
}

void StateMap::queueNotification(Property* property)
{
    // One entry per property: later stores before the drain are covered by the same
    // notification, which reads the value current at that time.
    if (property->m_notificationQueued.exchange(true))
        return;
    // The list holds a reference, so a property removed from the index meanwhile still exists when
    // the drain reaches it.
    vey::refptr<Property> entry(property);
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending.append(std::move(entry));
    // One posted drain serves all entries added before it runs. Without a context the entries wait
    // for a direct call of processPendingNotifications.
    if (!m_drainPosted && m_idleContext) {
        m_drainPosted = true;
        // The posted call holds the map weakly: it does not prolong the map's life and does
        // nothing once the map is gone.
        const vey::WeakRef<StateMap> self(this);
        QMetaObject::invokeMethod(
            m_idleContext,
            [self] {
                if (vey::refptr<StateMap> map = self.lock())
                    map->processPendingNotifications();
            },
            Qt::QueuedConnection);
    }
}

int StateMap::processPendingNotifications()
{
    // On another thread the list is left untouched for the idle thread.
    if (!isIdleThread())
        return 0;
    QVector<vey::refptr<Property>> batch;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // Swapping empties the list at once, so observers run without the mutex and may queue
        // properties again. With the flag cleared, such a new entry posts its own drain.
        batch.swap(m_pending);
        m_drainPosted = false;
    }
    for (const vey::refptr<Property>& p : batch) {
        // Cleared before the observers run: a store made during the notification then queues the
        // property again. Clearing it afterwards could lose that change.
        p->m_notificationQueued.store(false);
        p->notifyStateObservers();
    }
    return batch.size();
}

int StateMap::pendingNotificationCount() const
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    return m_pending.size();
}

int StateMap::propertyCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_indexLock);
    return m_index.size();
}

QList<QByteArray> StateMap::propertyPaths() const
{
    std::shared_lock<std::shared_mutex> lock(m_indexLock);
    return m_index.keys();
}

void StateMap::renotifyAll()
{
    std::vector<std::pair<QByteArray, vey::refptr<Property>>> entries;
    {
        std::shared_lock<std::shared_mutex> lock(m_indexLock);
        entries.reserve(size_t(m_index.size()));
        for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
            entries.emplace_back(it.key(), it.value());
    }
    // In path order, so that every start announces the same way; observers may create
    // properties or write values, so nothing runs under the index lock.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Raised around the whole loop, so code called by an observer can use renotifying() to tell
    // these announcements from real changes.
    setRenotifying(true);
    for (const auto& entry : entries)
        entry.second->notifyStateObservers();
    setRenotifying(false);
}

TesselStateMap::TesselStateMap(const vey::refptr<TranslatorFactory>& factory) : StateMap(factory)
{
    // Without an idle thread isIdleThread is true everywhere, and deferNotification would not
    // queue anything.
    setIdleThread();
}

bool TesselStateMap::deferNotification(Property* property)
{
    // False leaves the notification to the caller: the property does not ask for deferral, or this
    // already is the idle thread.
    if (!property->deferredNotification() || isIdleThread())
        return false;
    queueNotification(property);
    return true;
}

QString stringPropertyText(StateMap* map, const QByteArray& path)
{
    if (!map)
        return QString();
    return StateValue::stringText(map->findProperty(path)->currentValue());
}
