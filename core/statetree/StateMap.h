#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/State.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <mutex>
#include <shared_mutex>

class Property;
class QObject;
class RedirectProperty;
class StateDeSerializer;
class TranslatorFactory;

// The four path operations of a state channel.
class StateChannel : public vey::refcounted
{
public:
    virtual void setValue(const QByteArray& path, const State& value) = 0;
    virtual void requestValue(const QByteArray& path, const State& command) = 0;
    virtual void value(const QByteArray& path, State& out) = 0;
    virtual void updateValue(const QByteArray& path, const State& value) = 0;
};

// What the map asks of the state file being applied (the JSON reader implements it).
class IStateRestorer
{
public:
    virtual ~IStateRestorer() = default;
    // Gives the property of the path its stored value, when the file holds one for it
    // (the property's default is used when it has no translator yet). True when restored.
    virtual bool restorePendingProperty(const QString& path, const State& defaultValue) = 0;
};

// The one index of all properties, by full path (UTF-8).
//
// Properties are made on first use and never fail: a missing path is created without a type.
// Any thread may call the map; the index is read under a shared lock and changed under an
// exclusive one, and no property operation runs while it is held. Only the idle thread makes
// translators and runs deferred notifications. A map must be owned through vey::refptr: its
// properties reach it through weak references.
class StateMap : public StateChannel
{
public:
    enum ChannelKind
    {
        ReportSet = 1,
        ReportRequest = 2,
        ReportCreate = 3,
        ReportValue = 4
    };

    explicit StateMap(const vey::refptr<TranslatorFactory>& factory);
    ~StateMap() override;

    void setValue(const QByteArray& path, const State& value) override;
    void requestValue(const QByteArray& path, const State& command) override;
    void value(const QByteArray& path, State& out) override;
    void updateValue(const QByteArray& path, const State& value) override;
    // The replace entry of translators: stores a whole value.
    virtual void applyValue(Property* property, const State& value);
    // The write entry of translators: applies a command through the translator's transformValue.
    virtual void writeValue(Property* property, const State& command);
    virtual void propertyChanged(Property* property, const State& value);
    virtual void reportValue(const QByteArray& path, const State& value);
    virtual void reportSet(const QByteArray& path, const State& value);
    virtual void reportRequest(const QByteArray& path, const State& value);
    virtual void removeProperty(const QByteArray& path);
    // Finds or creates the property; a stored value of a pending state file wins over the
    // default, and a property of the default's type keeps its value unless forced.
    virtual vey::refptr<Property> createProperty(const QByteArray& path, const State& defaultValue,
                                                 bool force);
    virtual bool restoreValue(const QByteArray& path, State& value);
    virtual void dumpStatistics();
    // True when the property's value notification has been queued for the idle thread.
    virtual bool deferNotification(Property* property);

    // Never null.
    vey::refptr<Property> findProperty(const QByteArray& path);
    vey::refptr<Property> findProperty(const QString& path) { return findProperty(path.toUtf8()); }
    vey::refptr<Property> findProperty(const char* path) { return findProperty(QByteArray(path)); }
    vey::refptr<Property> createProperty(const QString& path, const State& defaultValue, bool force)
    {
        return createProperty(path.toUtf8(), defaultValue, force);
    }
    bool hasProperty(const QByteArray& path) const;
    bool hasProperty(const QString& path) const { return hasProperty(path.toUtf8()); }
    // The redirect property at the path, created when missing. A plain property that was there
    // leaves the index (its holders keep it, but the path no longer leads to it).
    vey::refptr<RedirectProperty> redirectProperty(const QByteArray& path);
    vey::refptr<RedirectProperty> redirectProperty(const QString& path);

    // The display text of the property's value as a QString variant; a null variant when the
    // path is not in the index or has no translator. Creates nothing.
    QVariant propertyVariant(const QString& path) const;
    static QVariant propertyVariant(const StateMap* map, const QString& path);

    void writeToChannel(int kind, const QByteArray& path, const State& value);

    vey::refptr<TranslatorFactory> translatorFactory() const;

    // The calling thread becomes the idle thread (and is registered); before that, any thread
    // may make translators.
    void setIdleThread();
    Qt::HANDLE idleThread() const { return m_idleThread.load(std::memory_order_acquire); }
    bool isIdleThread() const;
    void registerThread(Qt::HANDLE thread);

    // Runs the value notifications that deferred properties queued on other threads; call it
    // on the idle thread (the application's idle step does, and the first queued property also
    // posts a call to the idle thread's event loop). Returns the number of properties notified.
    int processPendingNotifications();
    int pendingNotificationCount() const;
    // Paths in the index.
    int propertyCount() const;
    // Every path in the index, in the index's own order.
    QList<QByteArray> propertyPaths() const;
    // Every property in the index announces its current value to its observers once, with
    // the renotifying flag raised (after the engine has built its tree).
    void renotifyAll();

    bool emitSignals() const { return m_emitSignals.load(std::memory_order_relaxed); }
    void setEmitSignals(bool on) { m_emitSignals.store(on, std::memory_order_relaxed); }
    bool renotifying() const { return m_renotifying.load(std::memory_order_relaxed); }
    void setRenotifying(bool on) { m_renotifying.store(on, std::memory_order_relaxed); }

    // The state file being applied, owned by the map while installed. While one is installed,
    // created properties take their stored values and value observers are not told.
    IStateRestorer* deserializer() const { return m_deserializer.load(std::memory_order_acquire); }
    bool hasDeserializer() const { return deserializer() != nullptr; }
    // Takes ownership; deletes any previous one.
    void installDeserializer(IStateRestorer* restorer);
    void endRestore();
    // Reads a state file and installs its reader; defined with the JSON reader.
    StateDeSerializer* loadStateFile(const QString& rootPath, const QString& fileName,
                                     const QString& version);

protected:
    // Adds a property to the pending list; posts a drain to the idle thread on the first one.
    void queueNotification(Property* property);

private:
    QHash<QByteArray, vey::refptr<Property>> m_index;
    const vey::refptr<TranslatorFactory> m_translatorFactory;
    QVector<vey::refptr<Property>> m_pending;
    std::atomic<Qt::HANDLE> m_idleThread{nullptr};
    QVector<Qt::HANDLE> m_threads;
    mutable std::mutex m_pendingMutex;
    mutable std::shared_mutex m_indexLock;
    std::atomic<IStateRestorer*> m_deserializer{nullptr};
    std::atomic<bool> m_emitSignals{true};
    std::atomic<bool> m_renotifying{false};
    // Lives on the idle thread; the target of queued drains.
    QObject* m_idleContext = nullptr;
    bool m_drainPosted = false;
};

// The application's map: a property with the deferred byte set notifies its value observers
// only on the idle thread; stores on other threads queue it.
class TesselStateMap : public StateMap
{
public:
    // Built on the main thread, which becomes the idle thread.
    explicit TesselStateMap(const vey::refptr<TranslatorFactory>& factory);
    bool deferNotification(Property* property) override;
};

Q_DECLARE_METATYPE(StateMap*)

// Text of the string property at the path (found or created); empty unless it holds a string.
QString stringPropertyText(StateMap* map, const QByteArray& path);
