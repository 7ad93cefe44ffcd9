/*
 * Serves reads from a source file while a background thread copies it to a temporary file, then
 * moves open readers over to the copy. One veyFileCachingThread is shared by a veyCachedFile and
 * its clones, each of which holds its own clones of the source and the copy. open() and close()
 * keep a shared open count and set request flags, run() acts on those flags, and the outcome comes
 * back through cachingStateChanged. The thread's m_lock guards the copy, the count, the listeners
 * and the switch between source and copy.
 */
#include "network/file/veyCachedFile.h"

#include "network/file/veyFileFactory.h"
#include "core/util/LoggingCategories.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace {

// "%%%%-%%%%-%%%%-%%%%" with every '%' a random lower-case hex digit.
std::string randomCopyName()
{
    // One byte for each of the 16 '%' in the pattern. Only the low four bits are used: a byte 0xa7
    // gives 7 and so the digit '7'.
    unsigned char bytes[16];
    std::ifstream in("/dev/urandom", std::ios::binary);
    if (!in.is_open())
        in.open("/dev/random", std::ios::binary);
    // A failed or short read throws, so no name is ever built from uninitialised bytes.
    if (!in.is_open() || !in.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        throw std::filesystem::filesystem_error("Couldn't read random bytes",
                                                std::make_error_code(std::errc::io_error));
    static const char digits[] = "0123456789abcdef";
    std::string name = "%%%%-%%%%-%%%%-%%%%";
    int next = 0;
    for (char& c : name) {
        if (c == '%')
            c = digits[bytes[next++] & 0x0f];
    }
    return name;
}

// "/music/a.wav" gives "a.wav", a name without a slash comes back whole, and a path ending in a
// slash gives an empty string.
std::string lastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

veyFileCachingThread::veyFileCachingThread(const vey::refptr<veyFile>& source,
                                           std::shared_ptr<veyFileFactory> factory, bool readThroughOnly)
    : m_source(source), m_factory(std::move(factory)), m_readThroughOnly(readThroughOnly)
{
    start(KeepPriority);
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_state.store(CachingState::Idle);
    notifyListeners();
}

veyFileCachingThread::~veyFileCachingThread()
{
    // Every cached file is gone: nothing reads the copy any more, and a pending
    // request has nobody to serve. The body removes the copy on its way out.
    requestStop();
    // Ends the body's timed wait at once, so that stop() does not have to sit out the rest of it.
    wake();
    stop();
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_listeners.clear();
}

// Returns a counted reference, so the file object outlives a removeCopy() that follows; the file
// on disk does not.
vey::refptr<veyFile> veyFileCachingThread::copy() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_copy;
}

QString veyFileCachingThread::threadName() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_threadName;
}

void veyFileCachingThread::wake()
{
    // Callers set their flag first. Taking the mutex then means the body has either not yet tested
    // its condition or is already waiting, so the notification cannot fall in between.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wake.notify_all();
}

// Listeners are called on the calling thread with m_lock held exclusively. They must not lock it
// again, since a shared_mutex is not recursive.
void veyFileCachingThread::setState(int state)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_state.store(state);
    notifyListeners();
}

void veyFileCachingThread::notifyListeners()
{
    const int state = m_state.load();
    for (veyFileCachingThreadListener* listener : m_listeners)
        listener->cachingStateChanged(state);
}

// For callers that do not hold m_lock; addListener and removeListener are for those that already
// do, such as the constructors of veyCachedFile.
void veyFileCachingThread::watch(veyFileCachingThreadListener* listener)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    addListener(listener);
}

void veyFileCachingThread::unwatch(veyFileCachingThreadListener* listener)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    removeListener(listener);
}

void veyFileCachingThread::addListener(veyFileCachingThreadListener* listener)
{
    m_listeners.push_back(listener);
}

void veyFileCachingThread::removeListener(veyFileCachingThreadListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// The caller holds m_lock exclusively. The reference is dropped even if the deletion fails, so a
// failed removal is logged and not tried again.
void veyFileCachingThread::removeCopy()
{
    if (!m_copy)
        return;
    m_copy->close();
    if (m_copy->remove() != 0)
        qCCritical(lcFileCaching) << "Failed removing cached file! (original File:" << m_source->fileName()
                                  << ")";
    m_copy.reset();
}

void veyFileCachingThread::run()
{
    const QString name =
        QStringLiteral("File cache thread (%1)").arg(QString::fromUtf8(m_source->fileName()));
    QThread::currentThread()->setObjectName(name);
    {
        std::lock_guard<std::mutex> lock(m_nameMutex);
        m_threadName = name;
    }
    while (!isStopRequested()) {
        {
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            // The condition covers a flag set before the wait began, and the 300 ms limit makes
            // the body look again even without a notification.
            m_wake.wait_for(lock, std::chrono::milliseconds(300), [this] {
                return isStopRequested() || m_cacheRequested.load() || m_removeRequested.load();
            });
        }
        if (isStopRequested())
            break;
        // A pending removal goes first; a cache request that is still wanted is then served in the
        // next pass.
        if (m_cacheRequested.load() && !m_removeRequested.load()) {
            setState(CachingState::Caching);
            if (!cloneToTempFile())
                setState(CachingState::Failed);
            m_cacheRequested.store(false);
        }
        if (m_removeRequested.load()) {
            // Removal, state and notification happen under one lock, so no file can open between
            // them and see a Cached state without a copy. setState() would lock again, hence the
            // direct store.
            std::unique_lock<std::shared_mutex> lock(m_lock);
            removeCopy();
            m_state.store(CachingState::Removed);
            notifyListeners();
            // A request made and withdrawn before the body saw it: nobody is open to
            // use a copy.
            if (m_openCount == 0)
                m_cacheRequested.store(false);
            m_removeRequested.store(false);
        }
    }
    // Reached on every stop, so the temporary file does not outlive the thread's body.
    std::unique_lock<std::shared_mutex> lock(m_lock);
    removeCopy();
}

// Copies the source in blocks of 4096 bytes, or only reads it through when m_readThroughOnly is
// set, in which case no copy exists and the state returns to Idle. Returns false when opening,
// reading or writing fails, when the sizes differ, or when a stop or a removal is requested.
bool veyFileCachingThread::cloneToTempFile()
{
    if (!m_readThroughOnly) {
        const std::string path =
            veyFileFactory::tempFolder() + "/" + randomCopyName() + "_" + lastComponent(m_source->fileName());
        vey::refptr<veyFile> copy = m_factory->createFile(path.c_str(), 0);
        {
            // Other threads read m_copy under the lock. Only this thread changes it, which is why
            // the rest of this method uses it without locking.
            std::unique_lock<std::shared_mutex> lock(m_lock);
            m_copy = copy;
        }
        qCInfo(lcFileCaching) << "Starting caching of file:" << m_source->fileName()
                              << ", at:" << path.c_str();
    }
    bool opened = m_source->open(veyFile::Read | veyFile::Raw);
    // The copy is opened even if the source failed; closeFiles closes both in either case.
    if (!m_readThroughOnly)
        opened = m_copy->open(veyFile::Write | veyFile::Raw) && opened;
    // Closed before listeners hear of the outcome: a switch to the copy must find
    // every byte written.
    auto closeFiles = [this] {
        m_source->close();
        if (m_copy)
            m_copy->close();
    };
    if (!opened) {
        closeFiles();
        setState(CachingState::Idle);
        return false;
    }

    // Taken before the first read as the measure of completeness. A source of 10000 bytes must
    // yield 4096 + 4096 + 1808; a smaller sum at the end discards the copy.
    const int64_t expected = m_source->size();
    int64_t copied = 0;
    char buffer[4096];
    for (;;) {
        if (m_source->atEnd()) {
            // A source that shrank meanwhile leaves a copy that is not the file.
            if (m_readThroughOnly || copied == expected) {
                qCInfo(lcFileCaching) << "File cached:" << m_source->fileName();
                closeFiles();
                setState(m_readThroughOnly ? CachingState::Idle : CachingState::Cached);
                return true;
            }
            // Sets the flag instead of returning, so that all failures leave through the one exit
            // below and run() then deletes the partial copy.
            m_removeRequested.store(true);
        } else {
            const auto started = std::chrono::steady_clock::now();
            const int64_t n = m_source->read(buffer, sizeof buffer);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            // Slow media are paced: they serve the decks first.
            if (took.count() > 25)
                waitForStop(std::min(took * 10, std::chrono::milliseconds(1000)));
            // No bytes before the end is a failed read too: it would spin for ever.
            if (isStopRequested() || n <= 0) {
                m_removeRequested.store(true);
            } else {
                copied += n;
                // A short write, on a full disk for example, counts as a failure, because the copy
                // would miss bytes.
                if (!m_readThroughOnly && m_copy->write(buffer, n) < n)
                    m_removeRequested.store(true);
            }
        }
        // Tested after each block, so closing the last open file also ends a copy in progress.
        if (m_removeRequested.load()) {
            closeFiles();
            setState(CachingState::Idle);
            return false;
        }
    }
}

veyCachedFile::veyCachedFile(const vey::refptr<veyFile>& source, std::shared_ptr<veyFileFactory> factory,
                             bool readThroughOnly)
{
    qCInfo(lcFileCaching) << "Cached file created:" << source->fileName();
    m_thread = vey::makeRefcounted<veyFileCachingThread>(source, std::move(factory), readThroughOnly);
    // Held from reading the state until the active file is set, so that no state change can slip
    // in before this object is ready for it.
    std::unique_lock<std::shared_mutex> lock(m_thread->m_lock);
    m_lastState.store(m_thread->state());
    m_thread->addListener(this);
    // A clone of its own gives each cached file its own position, independent of the one the
    // copying thread moves.
    m_sourceClone = source->clone();
    m_active = m_sourceClone;
}

veyCachedFile::veyCachedFile(const vey::refptr<veyFileCachingThread>& thread) : m_thread(thread)
{
    std::unique_lock<std::shared_mutex> lock(m_thread->m_lock);
    m_lastState.store(m_thread->state());
    m_thread->addListener(this);
    m_sourceClone = m_thread->m_source->clone();
    m_active = m_sourceClone;
    // A clone made after caching has finished hears no further Cached change, so it takes up the
    // copy here.
    if (m_thread->state() == CachingState::Cached && m_thread->m_copy) {
        m_copyClone = m_thread->m_copy->clone();
        m_active = m_copyClone;
    }
}

veyCachedFile::~veyCachedFile()
{
    {
        // Unregistered first, so the copying thread cannot call into a half-destroyed object. The
        // scope ends before close(), which takes the same lock.
        std::unique_lock<std::shared_mutex> lock(m_thread->m_lock);
        m_thread->removeListener(this);
    }
    close();
}

const char* veyCachedFile::fileName() const
{
    std::shared_lock<std::shared_mutex> lock(m_thread->m_lock);
    // The source's name even while the copy is read, so callers do not see the temporary path.
    return m_sourceClone->fileName();
}

bool veyCachedFile::open(int flags)
{
    if (flags & Write)
        throw std::runtime_error("Writing is currently not supported for cached files");
    bool result = false;
    {
        std::unique_lock<std::shared_mutex> lock(m_thread->m_lock);
        const int state = m_thread->state();
        // The copy this object read may be gone since; reads go back to the source.
        if (state == CachingState::Removed || state == CachingState::Failed) {
            if (m_copyClone)
                m_copyClone->close();
            m_copyClone.reset();
            m_active = m_sourceClone;
        }
        result = m_active->open(flags);
        m_openFlags = flags;
        // Each object counts once, however often it is opened without a close between.
        if (!m_open) {
            ++m_thread->m_openCount;
            // Cached needs no new copy, and Failed is not tried again while files stay open: the
            // last close requests a removal, which leads to Removed, and the next open asks anew.
            if (state == CachingState::Idle || state == CachingState::Caching ||
                state == CachingState::Removed)
                m_thread->m_cacheRequested.store(true);
        }
        m_open = true;
    }
    // Done after m_lock is released, so the woken body does not run straight into it.
    m_thread->wake();
    return result;
}

void veyCachedFile::close()
{
    {
        std::unique_lock<std::shared_mutex> lock(m_thread->m_lock);
        if (m_copyClone)
            m_copyClone->close();
        m_sourceClone->close();
        // Closing twice counts once. With two files open, the first close leaves the count at 1
        // and the copy in place; the second brings it to 0 and requests the removal.
        if (m_open) {
            if (m_thread->m_openCount > 0)
                --m_thread->m_openCount;
            if (m_thread->m_openCount == 0)
                m_thread->m_removeRequested.store(true);
        }
        m_open = false;
    }
    m_thread->wake();
}

vey::refptr<veyFile> veyCachedFile::clone()
{
    return vey::makeRefcounted<veyCachedFile>(m_thread);
}

int64_t veyCachedFile::read(void* data, int64_t maxSize)
{
    vey::refptr<veyFile> active;
    {
        std::unique_lock<std::shared_mutex> lock(m_thread->m_lock);
        if (!m_open)
            return -1;
        // Only the reference is taken under the lock. The read itself may be slow and must not
        // hold up the other files, and the reference keeps this file object alive if the active
        // one changes meanwhile.
        active = m_active;
    }
    return active->read(data, maxSize);
}

int64_t veyCachedFile::write(const void*, int64_t)
{
    throw std::runtime_error("writing is currently not supported with cached files.");
}

bool veyCachedFile::seek(int64_t position)
{
    std::unique_lock<std::shared_mutex> lock(m_thread->m_lock);
    return m_active->seek(position);
}

int veyCachedFile::flush()
{
    std::unique_lock<std::shared_mutex> lock(m_thread->m_lock);
    if (m_copyClone)
        m_copyClone->flush();
    return m_active->flush();
}

int64_t veyCachedFile::pos()
{
    std::shared_lock<std::shared_mutex> lock(m_thread->m_lock);
    return m_active->pos();
}

int64_t veyCachedFile::size()
{
    std::shared_lock<std::shared_mutex> lock(m_thread->m_lock);
    // Asked of the source, so the answer does not depend on which of the two files is being read.
    return m_sourceClone->size();
}

bool veyCachedFile::isReadable()
{
    std::shared_lock<std::shared_mutex> lock(m_thread->m_lock);
    return m_active->isReadable();
}

bool veyCachedFile::isWritable()
{
    std::shared_lock<std::shared_mutex> lock(m_thread->m_lock);
    return m_active->isWritable();
}

bool veyCachedFile::resize(int64_t newSize)
{
    std::unique_lock<std::shared_mutex> lock(m_thread->m_lock);
    if (m_copyClone)
        m_copyClone->resize(newSize);
    return m_active->resize(newSize);
}

int veyCachedFile::remove()
{
    std::unique_lock<std::shared_mutex> lock(m_thread->m_lock);
    if (m_copyClone)
        m_copyClone->remove();
    return m_active->remove();
}

int veyCachedFile::blockSize()
{
    std::shared_lock<std::shared_mutex> lock(m_thread->m_lock);
    return m_sourceClone->blockSize();
}

bool veyCachedFile::readsCopy() const
{
    std::shared_lock<std::shared_mutex> lock(m_thread->m_lock);
    // Without the first test, a missing copy would be judged by the comparison alone.
    return m_copyClone && m_active == m_copyClone;
}

// Called with m_lock held exclusively, usually on the copying thread, so it reads the shared
// members directly and must not call methods of this class that lock.
void veyCachedFile::cachingStateChanged(int state)
{
    if (state == CachingState::Cached && m_openFlags != 0 && m_open) {
        vey::refptr<veyFile> copy = m_thread->m_copy->clone();
        // The copy is opened and positioned before anything is switched, so if either step fails,
        // reads go on from the file used so far.
        if (copy->open(m_openFlags) && copy->seek(m_sourceClone->pos())) {
            qCDebug(lcFileCaching) << "Switching to cached version of" << m_active->fileName()
                                   << ", at:" << copy->fileName();
            m_copyClone = copy;
            m_active = copy;
            m_lastState.store(state);
            return;
        }
        qCWarning(lcFileCaching) << "Failed to open cachend file: " << m_active->fileName();
        copy->close();
    }
    m_lastState.store(state);
}
