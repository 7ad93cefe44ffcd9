#pragma once

// Internal to core/refcount: the final destruction of a counted object and the
// collector's deletion rules, shared by the hand-over and the collector.

namespace vey {
class Irefcounted;
template <class T> class refptr;

namespace detail {

enum class DeleteRule
{
    // A collector pass with waiting: deleteLater() for a QObject living in
    // another running thread.
    Pass,
    // Shut-down (and no collector): deleteLater() only when an application
    // object exists and the QObject's thread is not the main thread.
    Shutdown,
    // The collector's release of leftovers in its destructor: like Pass.
    Immediate,
};

// The object's count has just dropped to 0. Under the weak block's mutex:
// if nobody took it up meanwhile, clear the alive flag and the object
// pointer and delete it by the rule. Returns true when it was deleted.
bool finalDestroy(Irefcounted* object, DeleteRule rule);

// Deletes an object cleared by finalDestroy.
void deleteByRule(Irefcounted* object, DeleteRule rule);

// Takes over ref (leaving it null) and destroys the object at once on the
// calling thread if that was its last reference (shut-down hand-over).
void destroyNow(refptr<Irefcounted>& ref);

} // namespace detail
} // namespace vey
