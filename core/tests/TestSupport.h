#pragma once

// Helpers shared by the core tests: a wait on a condition with a deadline, a deadline that
// scales with the build, a capture of Qt log messages, a steady-clock stamp and a wait for the
// other threads at exit.

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm25test {

// How many times longer this build takes than the plain one. Under a sanitizer every step runs
// several times slower and a program's exit adds the leak check, seconds of its own on a busy
// machine: a deadline that guards a wait against a hang scales with it, so that such a stage
// is never taken for one.
constexpr int stageSlowdown()
{
#if defined(__SANITIZE_THREAD__)
    return 10;
#elif defined(__SANITIZE_ADDRESS__)
    return 4;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return 10;
#elif __has_feature(address_sanitizer)
    return 4;
#else
    return 1;
#endif
#else
    return 1;
#endif
}

// A hang guard of `plain` in the plain build, scaled for this one.
constexpr std::chrono::milliseconds stageDeadline(std::chrono::milliseconds plain)
{
    return plain * stageSlowdown();
}

// Polls the condition until it holds or the deadline passes. On the main thread
// posted events are delivered meanwhile, deleteLater() included: processEvents()
// alone leaves a deferred delete posted outside any event loop waiting.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = stageDeadline(std::chrono::seconds(5)))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication* app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Collects every log message while it lives and restores the previous handler after.
// Messages may come from any thread, hence the lock. One capture at a time: the
// handler is a plain function, so the collection is static.
class MessageCapture
{
public:
    enum Form
    {
        TextOnly,
        // "category: text", for callers that match on the category.
        WithCategory,
    };

    // Filter rules, when given, are in force while the capture lives and cleared after.
    explicit MessageCapture(Form form = TextOnly, const QString& filterRules = QString())
        : m_filterRules(filterRules)
    {
        std::lock_guard<std::mutex> lock(mutex());
        texts().clear();
        withCategory() = form == WithCategory;
        previous() = qInstallMessageHandler(&handler);
        if (!m_filterRules.isEmpty())
            QLoggingCategory::setFilterRules(m_filterRules);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(previous());
        if (!m_filterRules.isEmpty())
            QLoggingCategory::setFilterRules(QString());
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // The messages that contain the text.
    int count(const QString& text) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        int n = 0;
        for (const QString& m : texts())
            n += m.contains(text) ? 1 : 0;
        return n;
    }
    bool contains(const QString& text) const { return count(text) > 0; }

    // Standard strings, for the gmock string matchers.
    std::vector<std::string> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<std::string> out;
        out.reserve(size_t(texts().size()));
        for (const QString& m : texts())
            out.push_back(m.toStdString());
        return out;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (withCategory())
            texts().append(QString::fromLatin1(context.category ? context.category : "") + ": " + text);
        else
            texts().append(text);
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& texts()
    {
        static QStringList list;
        return list;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static bool& withCategory()
    {
        static bool on = false;
        return on;
    }

    const QString m_filterRules;
};

inline int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The threads of the process, the caller's included.
inline int threadCount()
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        ::closedir(tasks);
    }
    return count;
}

// At exit, waits (with a deadline) until the calling thread is the process's last. Qt 5's
// threads are detached: one that a library stops only in a global's destructor (the bus
// thread that the X platform's accessibility bridge starts) can still be on its way out
// when LeakSanitizer stops every thread for its check, which its tracer does not survive
// on a busy machine. Called first in main, it runs after the destructors of every global
// made later, and before the leak check, which the sanitizer set up before main.
inline void awaitOtherThreadsAtExit()
{
    std::atexit([] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (threadCount() > 1 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

} // namespace qm25test
