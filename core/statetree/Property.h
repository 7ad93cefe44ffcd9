#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/State.h"
#include "core/statetree/ValueLock.h"
#include "core/thread/SpinLock.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <vector>

class StateMap;
class Translator;
class TranslatorFactory;

// One named, typed, observable value of the state tree, addressed by its full path.
//
// The value itself lives in the property's translator, which the map's factory makes for the
// value's type tag on the idle thread. A store with force off acts only when the tag differs,
// which fixes the property's type; values are not compared, so every store notifies. Observers
// run synchronously on the storing thread, in registration order, with no lock held. Properties
// are made only by the StateMap and shared through vey::refptr.
class Property : public virtual vey::refcounted
{
public:
    // Told when the property gets a translator (its first typed value, or a new type) and
    // whenever its value changes.
    class Observer : public virtual vey::Irefcounted
    {
    public:
        virtual void translatorChanged(Property* property, Translator* translator);
        virtual void stateChanged(Property* property);
    };

    // May refuse values before they are stored (mode 1) and commands before they are applied
    // (mode 2).
    class Filter : public vey::refcounted
    {
    public:
        enum Mode
        {
            Store = 1,
            Command = 2
        };

        virtual bool accept(int mode, const State& value) = 0;
        // Leaves the property it is attached to; false when it was not attached.
        virtual bool detach();
        // Called by Property::addFilter with the new number of filters.
        virtual void attached(Property* property, int count);
        Property* attachedProperty() const { return m_property; }

    protected:
        friend class Property;
        Property* m_property = nullptr;
    };

    Property(const QByteArray& path, const vey::refptr<TranslatorFactory>& factory, StateMap* map);
    ~Property() override;

    // Null once the map is gone.
    vey::refptr<StateMap> stateMap() const;
    vey::refptr<TranslatorFactory> translatorFactory() const;

    virtual vey::refptr<Translator> translator() const;
    // The translator's type tag; -1 without a translator.
    virtual int32_t type() const;
    virtual QString path() const;
    const QByteArray& pathUtf8() const { return m_path; }

    // Stores a value after the store filters, with a report to the map when asked for.
    virtual bool setValue(const State& value, bool report);
    // Applies a command (or an attribute change) to the current value.
    virtual bool write(const State& value, bool report);
    virtual void set(const State& value, bool force);
    virtual void notifyStateObservers();
    virtual void setDeferredNotification(bool deferred);
    virtual void notifyTranslatorObservers();
    virtual void notify(const State& value, int32_t previousType);

    // A copy of the current value; the empty record without a translator.
    State currentValue() const;
    // The ordinary way to store a value.
    bool setState(const State& value) { return setValue(value, true); }

    void addObserver(Observer* observer);
    void removeObserver(Observer* observer);
    void addFilter(Filter* filter);
    void removeFilter(Filter* filter);
    bool passesFilters(int mode, const State& value);

    // A new translator for the tag, made by the map's factory; refused (critical log, null)
    // on any thread but the map's idle thread.
    vey::refptr<Translator> createTranslator(int32_t type);

    // The attribute record (tag -10, 12 bytes): filter count, remote filter sum, two flags.
    State attributes() const;
    int32_t filterCount() const;
    bool deferredNotification() const { return m_deferred.load(std::memory_order_relaxed); }
    int32_t requestCount() const { return m_requestCount.load(std::memory_order_relaxed); }
    void incrementRequestCount() { m_requestCount.fetch_add(1, std::memory_order_relaxed); }

protected:
    // Calls stateChanged of every live observer, without the translator's signal: for relays
    // whose translator has already signalled.
    void notifyStateObserversOnly();
    // The live observers, in registration order.
    std::vector<vey::refptr<Observer>> observers() const;

private:
    friend class StateMap;
    friend class TesselStateMap;

    // The property's own translator and type; redirects answer translator() and type() from
    // their target, but store into and notify from their own value.
    vey::refptr<Translator> ownTranslator() const;
    int32_t ownType() const;

    void replaceTranslator(vey::refptr<Translator> translator);
    void changeAttributes(int32_t filterDelta, const uint8_t* flags);

    const vey::WeakRef<StateMap> m_stateMap;
    std::vector<vey::WeakRef<Filter>> m_filters;
    std::vector<vey::WeakRef<Observer>> m_observers;
    const vey::refptr<TranslatorFactory> m_translatorFactory;
    vey::refptr<Translator> m_translator;
    mutable ValueLock m_translatorLock;
    const QByteArray m_path;
    std::atomic<int32_t> m_requestCount{0};
    // Guards the observer and filter lists and the attribute record.
    mutable vey::SpinLock m_lock;
    std::atomic<bool> m_deferred{false};
    // Set while the property waits in the map's pending list.
    std::atomic<bool> m_notificationQueued{false};
    State m_attributes;
};
