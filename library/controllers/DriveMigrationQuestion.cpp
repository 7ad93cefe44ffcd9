/*
 * Puts one upgrade question at a time to the user through two state properties and turns the reply
 * into a result for the caller. confirm() registers a Pending under m_mutex, show() sets the
 * properties on the GUI thread and starts observing, stateChanged() picks up the reply, and
 * finish() records it and resets the property before release() frees the slot. A worker thread
 * sleeps on m_answered until then, while a GUI-thread caller learns of a yes through m_accepted.
 * After close(), waiting callers return false and confirm() refuses new questions.
 */
#include "library/controllers/DriveMigrationQuestion.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StringTranslator.h"
#include "core/util/LoggingCategories.h"
#include "translators/IntegerTranslator.h"

#include <QCoreApplication>
#include <QThread>

namespace {

constexpr const char* ShowPath = "/GUI/ShowDriveMigrationDialog";
constexpr const char* NamePath = "/GUI/DriveMigrationDialogDriveName";
constexpr int Asking = 1;
constexpr int Upgrade = 2;

} // namespace

DriveMigrationQuestion::DriveMigrationQuestion(StateMap* map, Accepted accepted)
    : m_map(map), m_accepted(std::move(accepted))
{
    // A job still waiting when the program ends is declined, so that it can end too.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DriveMigrationQuestion::close);
}

DriveMigrationQuestion::~DriveMigrationQuestion()
{
    close();
    stopForwarding();
    if (m_show)
        m_show->removeObserver(forwarder());
}

bool DriveMigrationQuestion::confirm(const QString& drivePath, const QString& volumeName)
{
    auto pending = std::make_shared<Pending>();
    pending->path = drivePath;
    if (QThread::currentThread() == thread()) {
        // Waiting here would need an event loop inside the caller's call: ask, and let the
        // answer start the upgrade later.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // On this thread a second question is refused rather than queued, because waiting
            // would block the very thread that has to deliver the first answer.
            if (m_closed || m_pending)
                return false;
            m_pending = pending;
        }
        if (!show(pending, volumeName))
            release(pending);
        return false;
    }

    std::lock_guard<std::mutex> oneAtATime(m_oneAtATime);
    pending->waited = true;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A question asked on the GUI thread does not take m_oneAtATime, so the slot can still be
        // occupied although this thread holds that mutex.
        m_answered.wait(lock, [this] { return m_closed || !m_pending; });
        if (m_closed)
            return false;
        m_pending = pending;
    }
    QMetaObject::invokeMethod(
        this,
        [this, pending, volumeName] {
            if (!show(pending, volumeName))
                release(pending);
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_mutex);
    // The test looks at this call's own Pending, not at m_pending, because the slot may already
    // hold another question by the time this thread wakes.
    m_answered.wait(lock, [this, &pending] { return m_closed || pending->done; });
    // Reached when close() ended the wait: with the slot empty, finish() ignores a late answer.
    if (!pending->done && m_pending == pending)
        m_pending.reset();
    return pending->done && pending->accepted;
}

void DriveMigrationQuestion::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_answered.notify_all();
}

bool DriveMigrationQuestion::show(const std::shared_ptr<Pending>& pending, const QString& volumeName)
{
    if (!m_show)
        m_show = m_map ? m_map->findProperty(ShowPath) : vey::refptr<Property>();
    const vey::refptr<IntegerTranslator> show = translatorCast<IntegerTranslator>(m_show);
    if (!show) {
        qCWarning(lcDatabase) << "No upgrade question can be asked: the drive" << pending->path
                              << "is not upgraded";
        return false;
    }
    if (const vey::refptr<StringTranslator> name =
            translatorCast<StringTranslator>(m_map->findProperty(NamePath)))
        name->setString(volumeName);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return false;
        pending->shown = true;
    }
    // Observed once it asks: the answer is the first value other than "asking".
    show->setUnnormalized(Asking);
    m_show->addObserver(forwarder());
    return true;
}

void DriveMigrationQuestion::stateChanged(Property* property)
{
    if (!m_show || property != m_show.get())
        return;
    const vey::refptr<IntegerTranslator> show = translatorCast<IntegerTranslator>(m_show);
    const int answer = show ? show->getUnnormalized() : 0;
    if (answer == Asking)
        return;
    // The GUI answers on its own thread; a script may answer from another.
    if (QThread::currentThread() == thread())
        finish(answer);
    else
        QMetaObject::invokeMethod(
            this, [this, answer] { finish(answer); }, Qt::QueuedConnection);
}

void DriveMigrationQuestion::finish(int answer)
{
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first reply wins: if a script sets 2 and then 0 before the queued calls run, the
        // question counts as accepted and the second call ends here.
        if (!m_pending || !m_pending->shown || m_pending->answered)
            return;
        pending = m_pending;
        pending->answered = true;
        pending->accepted = answer == Upgrade;
    }
    // Observing ends before the property goes back to 0, so that this reset is not taken for an
    // answer.
    m_show->removeObserver(forwarder());
    if (const vey::refptr<IntegerTranslator> show = translatorCast<IntegerTranslator>(m_show))
        show->setUnnormalized(0);
    release(pending);
    // Called without the lock and after release(), so the callable may ask the next question
    // through confirm() without finding the slot taken.
    if (!pending->waited && pending->accepted && m_accepted)
        m_accepted(pending->path);
}

void DriveMigrationQuestion::release(const std::shared_ptr<Pending>& pending)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    pending->done = true;
    if (m_pending == pending)
        m_pending.reset();
    m_answered.notify_all();
}
