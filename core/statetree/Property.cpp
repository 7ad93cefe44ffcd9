#include "core/statetree/Property.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/statetree/TranslatorFactory.h"
#include "core/util/LoggingCategories.h"

#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace {

// An entry whose object is being destroyed or waits in the collector.
template <class T> bool isGone(const vey::WeakRef<T>& ref)
{
    const vey::WeakBlock* b = ref.block();
    return !b || b->alive.load() == 0 || b->object.load() == nullptr;
}

template <class T> bool sameObject(const vey::WeakRef<T>& a, const vey::WeakRef<T>& b)
{
    return a.block() == b.block();
}

// Observer lists are short; copying them onto the stack keeps a store free of heap traffic.
using ObserverCopy = QVarLengthArray<vey::WeakRef<Property::Observer>, 8>;
using FilterCopy = QVarLengthArray<vey::WeakRef<Property::Filter>, 4>;

State makeAttributeRecord()
{
    uint8_t* p = nullptr;
    State record = StateValue::allocate(State::AttributeRecord, 12, &p);
    std::memset(p, 0, 12);
    return record;
}

State makeFilterDelta(int32_t delta)
{
    uint8_t* p = nullptr;
    State value = StateValue::allocate(State::AttributeFilterDelta, 4, &p);
    std::memcpy(p, &delta, 4);
    return value;
}

} // namespace

void Property::Observer::translatorChanged(Property*, Translator*) {}

void Property::Observer::stateChanged(Property*) {}

bool Property::Filter::detach()
{
    Property* property = m_property;
    if (!property)
        return false;
    property->removeFilter(this);
    m_property = nullptr;
    return true;
}

void Property::Filter::attached(Property* property, int)
{
    m_property = property;
}

Property::Property(const QByteArray& path, const vey::refptr<TranslatorFactory>& factory, StateMap* map)
    : m_stateMap(map), m_translatorFactory(factory), m_path(path), m_attributes(makeAttributeRecord())
{
}

Property::~Property() = default;

vey::refptr<StateMap> Property::stateMap() const
{
    return m_stateMap.lock();
}

vey::refptr<TranslatorFactory> Property::translatorFactory() const
{
    return m_translatorFactory;
}

vey::refptr<Translator> Property::ownTranslator() const
{
    ValueLocker locker(m_translatorLock);
    return m_translator;
}

int32_t Property::ownType() const
{
    ValueLocker locker(m_translatorLock);
    return m_translator ? m_translator->cachedType() : State::NoValue;
}

vey::refptr<Translator> Property::translator() const
{
    return ownTranslator();
}

int32_t Property::type() const
{
    return ownType();
}

QString Property::path() const
{
    return QString::fromUtf8(m_path);
}

State Property::currentValue() const
{
    ValueLocker locker(m_translatorLock);
    return m_translator ? m_translator->snapshot() : State();
}

void Property::replaceTranslator(vey::refptr<Translator> translator)
{
    {
        ValueLocker locker(m_translatorLock);
        m_translator.swap(translator);
    }
    // The old translator is released here, outside the lock.
}

vey::refptr<Translator> Property::createTranslator(int32_t type)
{
    vey::refptr<StateMap> map = stateMap();
    if (map && !map->isIdleThread()) {
        qCCritical(lcStateMap).noquote()
            << QStringLiteral(
                   "The Property (%1) tries to create a new Translator in a different Thread than the "
                   "idle Thread!!!")
                   .arg(path());
        return {};
    }
    if (!m_translatorFactory)
        return {};
    return m_translatorFactory->create(vey::WeakRef<Property>(this), type);
}

void Property::set(const State& value, bool force)
{
    const int32_t current = ownType();
    if (force) {
        notify(value, current);
        return;
    }
    if (current == value.type)
        return;
    vey::refptr<Translator> translator = createTranslator(value.type);
    replaceTranslator(translator);
    if (translator)
        translator->storeValue(value);
    else if (value.type != State::NoValue)
        qCWarning(lcStateMap) << "virtual void Property::set(const State&, bool)"
                              << "no valid Translator found";
    notifyTranslatorObservers();
}

void Property::notify(const State& value, int32_t previousType)
{
    const bool typeChanged = value.type != previousType;
    if (typeChanged)
        replaceTranslator(createTranslator(value.type));
    if (vey::refptr<Translator> translator = ownTranslator())
        translator->storeValue(value);
    else if (value.type != State::NoValue)
        qCWarning(lcStateMap) << "virtual void Property::notify(const State&, int)"
                              << "no valid Translator found";
    if (typeChanged)
        notifyTranslatorObservers();
    vey::refptr<StateMap> map = stateMap();
    if (map && !map->deferNotification(this))
        notifyStateObservers();
}

bool Property::setValue(const State& value, bool report)
{
    vey::refptr<StateMap> map = stateMap();
    const int32_t previousType = ownType();
    if (!passesFilters(Filter::Store, value)) {
        if (map)
            map->propertyChanged(this, value);
        return false;
    }
    if (report && map)
        map->propertyChanged(this, value);
    notify(value, previousType);
    return true;
}

bool Property::write(const State& value, bool report)
{
    if (value.type == State::AttributeFilterDelta || value.type == State::AttributeFlags) {
        if (!StateValue::isWellFormed(value))
            return false;
        if (value.type == State::AttributeFilterDelta)
            changeAttributes(value.readOr<int32_t>(0, 0), nullptr);
        else
            changeAttributes(0, value.data);
        return true;
    }
    if (!passesFilters(Filter::Command, value)) {
        if (vey::refptr<StateMap> map = stateMap())
            map->propertyChanged(this, value);
        return false;
    }
    vey::refptr<Translator> translator = ownTranslator();
    if (!translator)
        return false;
    const State result = translator->transformValue(translator->snapshot(), value);
    // A command the translator cannot apply gives no value; storing that would drop the
    // property's translator and with it its value.
    if (result.type == State::NoValue)
        return false;
    return setValue(result, report);
}

void Property::changeAttributes(int32_t filterDelta, const uint8_t* flags)
{
    vey::SpinLocker locker(m_lock);
    State record = State::copy(m_attributes);
    if (record.size < 12)
        record = makeAttributeRecord();
    int32_t count = 0;
    std::memcpy(&count, record.data, 4);
    // Deltas come from outside too: one that would overflow the count is dropped.
    if (!__builtin_add_overflow(count, filterDelta, &count))
        std::memcpy(record.data, &count, 4);
    if (flags) {
        record.data[8] = flags[0];
        record.data[9] = flags[1];
    }
    m_attributes = record;
}

State Property::attributes() const
{
    vey::SpinLocker locker(m_lock);
    return m_attributes;
}

int32_t Property::filterCount() const
{
    return attributes().readOr<int32_t>(0, 0);
}

void Property::setDeferredNotification(bool deferred)
{
    m_deferred.store(deferred, std::memory_order_relaxed);
}

void Property::notifyStateObservers()
{
    vey::refptr<StateMap> map = stateMap();
    if (!map || map->hasDeserializer())
        return;
    notifyStateObserversOnly();
    if (map->emitSignals()) {
        if (vey::refptr<Translator> translator = ownTranslator())
            translator->notifyStateChanged();
    }
}

void Property::notifyStateObserversOnly()
{
    ObserverCopy observers;
    {
        vey::SpinLocker locker(m_lock);
        if (!m_observers.empty())
            observers.append(m_observers.data(), int(m_observers.size()));
    }
    for (const vey::WeakRef<Observer>& entry : observers) {
        if (vey::refptr<Observer> observer = entry.lock())
            observer->stateChanged(this);
    }
}

std::vector<vey::refptr<Property::Observer>> Property::observers() const
{
    std::vector<vey::WeakRef<Observer>> entries;
    {
        vey::SpinLocker locker(m_lock);
        entries = m_observers;
    }
    std::vector<vey::refptr<Observer>> live;
    live.reserve(entries.size());
    for (const vey::WeakRef<Observer>& entry : entries) {
        if (vey::refptr<Observer> observer = entry.lock())
            live.push_back(std::move(observer));
    }
    return live;
}

void Property::notifyTranslatorObservers()
{
    ObserverCopy observers;
    {
        vey::SpinLocker locker(m_lock);
        if (!m_observers.empty())
            observers.append(m_observers.data(), int(m_observers.size()));
    }
    vey::refptr<Translator> translator = this->translator();
    for (const vey::WeakRef<Observer>& entry : observers) {
        if (vey::refptr<Observer> observer = entry.lock())
            observer->translatorChanged(this, translator.get());
    }
}

void Property::addObserver(Observer* observer)
{
    if (!observer)
        return;
    vey::WeakRef<Observer> ref(observer);
    {
        vey::SpinLocker locker(m_lock);
        for (const vey::WeakRef<Observer>& entry : m_observers) {
            if (sameObject(entry, ref))
                return;
        }
        m_observers.push_back(std::move(ref));
    }
    vey::refptr<Translator> translator = this->translator();
    if (translator && translator->cachedType() != State::NoValue) {
        observer->translatorChanged(this, translator.get());
        observer->stateChanged(this);
    }
}

void Property::removeObserver(Observer* observer)
{
    if (!observer)
        return;
    const vey::WeakRef<Observer> ref(observer);
    std::vector<vey::WeakRef<Observer>> removed;
    {
        vey::SpinLocker locker(m_lock);
        auto keep = std::stable_partition(
            m_observers.begin(), m_observers.end(),
            [&](const vey::WeakRef<Observer>& entry) { return !sameObject(entry, ref) && !isGone(entry); });
        std::move(keep, m_observers.end(), std::back_inserter(removed));
        m_observers.erase(keep, m_observers.end());
    }
    // Weak blocks are dropped outside the lock.
}

void Property::addFilter(Filter* filter)
{
    if (!filter)
        return;
    vey::WeakRef<Filter> ref(filter);
    {
        vey::SpinLocker locker(m_lock);
        for (const vey::WeakRef<Filter>& entry : m_filters) {
            if (sameObject(entry, ref))
                return;
        }
        m_filters.push_back(std::move(ref));
        filter->attached(this, int(m_filters.size()));
        changeAttributes(1, nullptr);
    }
    if (vey::refptr<StateMap> map = stateMap())
        map->writeValue(this, makeFilterDelta(1));
}

void Property::removeFilter(Filter* filter)
{
    if (!filter)
        return;
    const vey::WeakRef<Filter> ref(filter);
    std::vector<vey::WeakRef<Filter>> removed;
    bool found = false;
    {
        vey::SpinLocker locker(m_lock);
        auto keep =
            std::stable_partition(m_filters.begin(), m_filters.end(), [&](const vey::WeakRef<Filter>& entry) {
                if (sameObject(entry, ref)) {
                    found = true;
                    return false;
                }
                return !isGone(entry);
            });
        std::move(keep, m_filters.end(), std::back_inserter(removed));
        m_filters.erase(keep, m_filters.end());
        if (found) {
            changeAttributes(-1, nullptr);
            // A later detach() must not reach back into this property, which may be gone by then.
            if (filter->m_property == this)
                filter->m_property = nullptr;
        }
    }
    if (!found)
        return;
    if (vey::refptr<StateMap> map = stateMap())
        map->writeValue(this, makeFilterDelta(-1));
}

bool Property::passesFilters(int mode, const State& value)
{
    vey::refptr<Translator> translator = ownTranslator();
    if (!translator)
        return true;
    FilterCopy filters;
    {
        vey::SpinLocker locker(m_lock);
        if (m_filters.empty())
            return true;
        filters.append(m_filters.data(), int(m_filters.size())); // not empty: checked above
    }
    for (const vey::WeakRef<Filter>& entry : filters) {
        vey::refptr<Filter> filter = entry.lock();
        if (filter && !filter->accept(mode, value)) {
            translator->notifyStateRejected();
            return false;
        }
    }
    return true;
}
