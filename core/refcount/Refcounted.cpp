#include "core/refcount/Refcounted.h"

#include "core/refcount/Destruction.h"
#include "core/refcount/GarbageCollection.h"
#include "core/thread/HandOver.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QtGlobal>

namespace vey {

namespace {

// Carries an object to the thread it lives in and deletes it there, as a deferred delete of its
// own: the object's destruction starts in the carrier's destructor, where the hand-over from the
// releasing thread is marked, rather than inside Qt's event handling, where nothing of ours
// runs before the object's own destructors. An object its parent deleted meanwhile is left.
class DeferredDeletion : public QObject
{
public:
    DeferredDeletion(Irefcounted* object, QObject* q) : m_object(object), m_guard(q) { handOverGiven(this); }
    ~DeferredDeletion() override
    {
        handOverTaken(this);
        if (m_guard)
            delete m_object;
    }

private:
    Irefcounted* const m_object;
    const QPointer<QObject> m_guard;
};

} // namespace

refcounted::refcounted() : _count(_inMake != 0 ? 1 : 0), _weak(new WeakBlock(this))
{
    _weak->hold(); // the object's own hold on its block
    if (_inMake != 0)
        --_inMake;
}

refcounted::~refcounted()
{
    int32_t expected = 1;
    _weak->alive.compare_exchange_strong(expected, 0);
    _weak->object.store(nullptr);
    _weak->drop();
}

namespace detail {

void resurrectWarning()
{
    qWarning("Attempt to resurrect a dead refptr! This will inevitably result in a crash!");
}

static void handOver(Irefcounted* object)
{
    // Count 0 -> 1: the resurrect check passes, the object pointer is still set.
    object->addRef();
    refptr<Irefcounted> ref(object, adoptRef);
    if (GarbageCollection* collector = GarbageCollection::instance())
        collector->collect(ref);
    else
        destroyNow(ref); // no collector (unit tests, static teardown): as after its shut-down
    // ref's release: the interface release (hands over again if it was last).
}

void lastRelease(refcounted* object)
{
    int32_t expected = 1;
    object->weakBlock()->alive.compare_exchange_strong(expected, 0);
    handOver(object);
}

void lastReleaseInterface(Irefcounted* object)
{
    // The Part leaves the alive flag alone on this path; clearing it keeps the
    // pending state the same (weak references see it as gone) whichever
    // pointer type held the last reference.
    WeakBlock* b = object->weakHandle();
    int32_t expected = 1;
    b->alive.compare_exchange_strong(expected, 0);
    b->drop();
    handOver(object);
}

refcounted* lockWeak(WeakBlock* block)
{
    // Under the block's mutex the final destruction cannot clear and delete the
    // object between our check and our increment: it re-checks the count under
    // the same mutex before it deletes. A count of 0 is not taken up (see lock()).
    std::lock_guard<std::mutex> guard(block->mutex);
    if (block->alive.load() == 0)
        return nullptr;
    refcounted* o = block->object.load();
    if (!o || !o->incrementRefIfNonZero())
        return nullptr;
    return o;
}

void acquireInterface(Irefcounted* object)
{
    object->addRef();
    WeakBlock* b = object->weakHandle();
    int32_t expected = 0;
    b->alive.compare_exchange_strong(expected, 1);
    b->drop();
}

bool finalDestroy(Irefcounted* object, DeleteRule rule)
{
    WeakBlock* b = object->weakHandle();
    std::unique_lock<std::mutex> lock(b->mutex);
    b->drop(); // the object still holds the block
    if (object->refCount() != 0)
        return false; // taken up between the decrement and the lock
    int32_t expected = 1;
    b->alive.compare_exchange_strong(expected, 0);
    b->object.store(nullptr);
    lock.unlock();
    deleteByRule(object, rule);
    return true;
}

void deleteByRule(Irefcounted* object, DeleteRule rule)
{
    if (QObject* q = dynamic_cast<QObject*>(object)) {
        QThread* t = q->thread();
        if (t && t != QThread::currentThread() && t->isRunning()) {
            bool later = true;
            if (rule == DeleteRule::Shutdown) {
                QCoreApplication* app = QCoreApplication::instance();
                later = app && t != app->thread();
            }
            if (later) {
                auto* deletion = new DeferredDeletion(object, q);
                deletion->moveToThread(t);
                deletion->deleteLater();
                return;
            }
        }
    }
    delete object;
}

void destroyNow(refptr<Irefcounted>& ref)
{
    Irefcounted* object = ref.leak(); // take the caller's reference over
    if (object && object->decrementRef() == 1)
        finalDestroy(object, DeleteRule::Shutdown);
}

} // namespace detail
} // namespace vey
