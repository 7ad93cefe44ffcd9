// Reference counting without a collector instance: counts, weak references and the
// immediate destruction that stands in for the collector (unit tests, static teardown).

#include "core/tests/TestSupport.h"

#include "core/refcount/AtomicRefptr.h"
#include "core/refcount/Refcounted.h"
#include "core/thread/SpinLock.h"

#include <QThread>

#include <gmock/gmock.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using qm25test::MessageCapture;

struct Tracked : vey::refcounted
{
    explicit Tracked(std::atomic<int>* destroyed = nullptr) : destroyed(destroyed) {}
    ~Tracked() override
    {
        if (destroyed)
            destroyed->fetch_add(1);
    }
    std::atomic<int>* destroyed;
};

struct Other : vey::refcounted
{
};

// Makes an object of its own inside its constructor.
struct Outer : vey::refcounted
{
    Outer() : inner(vey::makeRefcounted<Tracked>()) {}
    vey::refptr<Tracked> inner;
    Tracked member;
};

struct IFirst : virtual vey::Irefcounted
{
    virtual int first() const = 0;
};
struct ISecond : virtual vey::Irefcounted
{
    virtual int second() const = 0;
};
struct Both : IFirst, ISecond, vey::refcounted
{
    int first() const override { return 1; }
    int second() const override { return 2; }
};

TEST(Refcount, CountsByWayOfConstruction)
{
    auto outer = vey::makeRefcounted<Outer>();
    EXPECT_EQ(outer->refCount(), 1);
    EXPECT_EQ(outer->inner->refCount(), 1);
    EXPECT_EQ(outer->member.refCount(), 0);
    Tracked local;
    EXPECT_EQ(local.refCount(), 0);
    EXPECT_EQ(vey::refcounted::_inMake, 0);

    vey::refptr<Outer> copy = outer;
    EXPECT_EQ(outer->refCount(), 2);
    vey::refptr<Outer> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(outer->refCount(), 2);
    moved.reset();
    EXPECT_EQ(outer->refCount(), 1);
}

TEST(Refcount, LastReleaseWithoutCollectorDestroysAtOnceOnTheReleasingThread)
{
    std::atomic<int> destroyed{0};
    auto p = vey::makeRefcounted<Tracked>(&destroyed);
    vey::WeakRef<Tracked> weak = p;
    Tracked* raw = p.get();
    vey::refptr<Tracked> second(raw); // acquire through a raw pointer
    EXPECT_EQ(raw->refCount(), 2);
    p.reset();
    EXPECT_EQ(destroyed.load(), 0);
    second = nullptr;
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(weak.lock());
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(weak.isEmpty()); // the block outlives the object
}

TEST(Refcount, AssignmentAcquiresTheNewObjectBeforeReleasingTheOld)
{
    std::atomic<int> destroyed{0};
    auto p = vey::makeRefcounted<Tracked>(&destroyed);
    p = p; // self-assignment keeps it
    EXPECT_EQ(p->refCount(), 1);
    p = p.get();
    EXPECT_EQ(p->refCount(), 1);
    EXPECT_EQ(destroyed.load(), 0);
    p = vey::makeRefcounted<Tracked>(&destroyed);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(Refcount, WeakReferenceLocksOnlyToItsClass)
{
    auto both = vey::makeRefcounted<Both>();
    auto other = vey::makeRefcounted<Other>();
    EXPECT_EQ(vey::WeakRef<IFirst>(both).lock()->first(), 1);
    EXPECT_EQ(vey::WeakRef<ISecond>(both).lock()->second(), 2);
    EXPECT_EQ(vey::WeakRef<Both>(both).lock(), both);
    EXPECT_EQ(both->refCount(), 1); // the temporaries above were released

    // A weak reference taken through a base, locked as a class the object is not.
    vey::WeakRef<vey::Irefcounted> base(other.get());
    EXPECT_TRUE(base.lock());
    EXPECT_FALSE(vey::dynamicRefCast<IFirst>(base.lock()));
    vey::WeakRef<Both> empty(both);
    empty = static_cast<Both*>(nullptr); // assigning null leaves it empty
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.lock());
}

TEST(Refcount, WeakReferenceOfAClassWithAVirtualCountBase)
{
    struct Left : virtual vey::refcounted
    {
    };
    struct Right : virtual vey::refcounted
    {
    };
    struct Diamond : Left, Right
    {
    };
    static_assert(!vey::detail::HasStaticDowncast<Diamond>::value);
    static_assert(vey::detail::HasStaticDowncast<Tracked>::value);
    auto d = vey::makeRefcounted<Diamond>();
    vey::refptr<Left> left = d;
    vey::refptr<Right> right = d;
    EXPECT_EQ(d->refCount(), 3); // one count for the whole object
    vey::WeakRef<Right> weak = right;
    EXPECT_EQ(weak.lock().get(), static_cast<Right*>(d.get()));
}

TEST(Refcount, InterfacePointersShareOneCount)
{
    std::atomic<int> destroyed{0};
    struct Counted : Both
    {
        explicit Counted(std::atomic<int>& d) : d(d) {}
        ~Counted() override { d.fetch_add(1); }
        std::atomic<int>& d;
    };
    vey::refptr<IFirst> first = vey::makeRefcounted<Counted>(destroyed);
    vey::refptr<ISecond> second = dynamic_cast<ISecond*>(first.get());
    vey::WeakRef<ISecond> weak = second;
    EXPECT_EQ(first->refCount(), 2);
    first.reset();
    EXPECT_EQ(second->refCount(), 1);
    EXPECT_EQ(destroyed.load(), 0);
    second.reset();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(weak.lock());
}

TEST(Refcount, WeakBlockIsFreedWithTheLastWeakReference)
{
    // Leak-checked under AddressSanitizer: the block goes with the last holder,
    // whether that is the object or a weak reference.
    vey::WeakRef<Tracked> a;
    {
        auto p = vey::makeRefcounted<Tracked>();
        a = p;
    }
    vey::WeakRef<Tracked> b = a;
    a.reset();
    EXPECT_FALSE(b.lock());
    b.reset();
    {
        auto p = vey::makeRefcounted<Tracked>();
        vey::WeakRef<Tracked> c = p;
        c = vey::WeakRef<Tracked>(c); // self-replacement keeps the block
        EXPECT_EQ(c.lock(), p);
    }
}

struct Resurrector : vey::refcounted
{
    ~Resurrector() override
    {
        // Destruction has begun: the object pointer of the weak block is null.
        vey::refptr<Resurrector> again(this);
        countSeen = refCount();
    }
    static inline int countSeen = -1;
};

TEST(Refcount, AcquireAfterDestructionBeganWarnsAndDoesNotCount)
{
    MessageCapture capture;
    auto p = vey::makeRefcounted<Resurrector>();
    p.reset();
    EXPECT_EQ(Resurrector::countSeen, 0);
    EXPECT_THAT(
        capture.messages(),
        testing::Contains("Attempt to resurrect a dead refptr! This will inevitably result in a crash!"));
}

struct AddRefAfterDeath : vey::refcounted
{
    ~AddRefAfterDeath() override
    {
        vey::Irefcounted* counted = this;
        countBefore = refCount();
        counted->addRef();
        counted->addRef();
        countAfter = refCount();
    }
    static inline int countBefore = -1;
    static inline int countAfter = -1;
};

// The virtual increment itself refuses a dead object: one warning per call, count untouched.
TEST(Refcount, AddRefRefusesAnObjectWithoutObjectPointer)
{
    const std::string warning = "Attempt to resurrect a dead refptr! This will inevitably result in a crash!";
    MessageCapture capture;
    auto live = vey::makeRefcounted<Tracked>();
    static_cast<vey::Irefcounted*>(live.get())->addRef();
    EXPECT_EQ(live->refCount(), 2);
    EXPECT_EQ(capture.count(QString::fromStdString(warning)), 0);
    live->release();

    auto p = vey::makeRefcounted<AddRefAfterDeath>();
    p.reset();
    EXPECT_EQ(AddRefAfterDeath::countAfter, AddRefAfterDeath::countBefore);
    EXPECT_EQ(capture.count(QString::fromStdString(warning)), 2);
}

TEST(Refcount, ConcurrentAcquireAndReleaseKeepTheCount)
{
    std::atomic<int> destroyed{0};
    auto p = vey::makeRefcounted<Tracked>(&destroyed);
    vey::WeakRef<Tracked> weak = p;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                vey::refptr<Tracked> a = p;
                vey::refptr<Tracked> b = weak.lock();
                ASSERT_TRUE(b);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(p->refCount(), 1);
    EXPECT_EQ(destroyed.load(), 0);
    p.reset();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(SpinLock, HolderReentersAndOnlyTheOuterUnlockReleases)
{
    vey::SpinLock lock;
    ASSERT_TRUE(lock.lock());
    EXPECT_FALSE(lock.lock()); // re-entry: this caller must not unlock

    std::atomic<bool> otherHolds{false};
    std::thread other([&] {
        vey::SpinLocker guard(lock);
        otherHolds = true;
    });
    // The other thread spins while we hold the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherHolds.load());
    lock.unlock();
    other.join();
    EXPECT_TRUE(otherHolds.load());
    EXPECT_FALSE(lock.isLocked());
}

TEST(SpinLock, UnlockingAFreeLockThrows)
{
    vey::SpinLock lock;
    try {
        lock.unlock();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "testAndSetOrdered failed in SpinLock::unlock");
    }
}

TEST(SpinLock, ExcludesConcurrentWriters)
{
    vey::SpinLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i) {
                vey::SpinLocker outer(lock);
                vey::SpinLocker inner(lock); // re-entry inside the section
                ++counter;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 4L * 50000);
}

} // namespace

namespace {

// Counts its lives; a read of a destroyed one sees its mark gone.
struct Counted : vey::refcounted
{
    explicit Counted(int value) : value(value) { alive.fetch_add(1); }
    ~Counted() override
    {
        mark = 0;
        alive.fetch_sub(1);
    }
    static std::atomic<int> alive;
    const int value;
    int mark = 0x600d;
};
std::atomic<int> Counted::alive{0};

} // namespace

TEST(AtomicRefptr, ReadersOnOtherThreadsNeverTakeAReleasedObject)
{
    {
        vey::AtomicRefptr<Counted> slot(vey::makeRefcounted<Counted>(0));
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 4; ++r)
            readers.emplace_back([&] {
                while (!stop.load()) {
                    const vey::refptr<Counted> seen = slot.load();
                    if (!seen || seen->mark != 0x600d || seen->refCount() < 1)
                        bad.fetch_add(1);
                }
            });
        for (int i = 1; i <= 20000; ++i) {
            slot.store(vey::makeRefcounted<Counted>(i));
            if (i % 4 == 0)
                EXPECT_FALSE(slot.compareExchange(nullptr, vey::makeRefcounted<Counted>(-1)));
        }
        stop = true;
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_EQ(bad.load(), 0);
        EXPECT_EQ(slot.load()->value, 20000);
        EXPECT_EQ(Counted::alive.load(), 1) << "every replaced object released once";
        const vey::refptr<Counted> last = slot.load();
        EXPECT_TRUE(slot.compareExchange(last.get(), nullptr));
        EXPECT_EQ(slot.load(), nullptr);
    }
    EXPECT_EQ(Counted::alive.load(), 0);
}
