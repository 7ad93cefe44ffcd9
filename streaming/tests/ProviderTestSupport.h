/*
 * Gives provider tests a time they control, a bounded wait and a text record of emitted signals.
 * FakeClock hands out functions that read its atomics, so one thread can move time while another
 * reads it. SignalLog connects to a provider's signals and turns each emission into one line under
 * a mutex. A test can trigger some work, poll a count with waitUntil and then compare the lines by
 * prefix. The wait itself runs on real time, so it ends even while the fake clock stands still.
 */
#pragma once

#include "streaming/providers/StreamingProviderNext.h"

#include <QCoreApplication>
#include <QVector>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A steady clock and a wall clock that move only when the test says so.
struct FakeClock
{
    // Both values are atomic because the functions returned by clock() may be called on another
    // thread while the test changes them.
    std::atomic<std::int64_t> offsetNs{0};
    std::atomic<std::int64_t> wall{1'700'000'000};
    // A real instant taken once, at construction. Fake time is this plus the offset, so it moves
    // only through offsetNs.
    const std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();

    // Moves the steady time only: advance(2 ms) adds 2'000'000 to offsetNs and leaves wall as it
    // was. A test that needs both clocks to move must change wall itself.
    void advance(std::chrono::milliseconds by) { offsetNs += std::chrono::nanoseconds(by).count(); }

    // The two functions in the result capture this, so the FakeClock must outlive whatever holds
    // the returned Clock or a copy of it.
    StreamingProviderNext::Clock clock()
    {
        StreamingProviderNext::Clock result;
        result.now = [this] { return base + std::chrono::nanoseconds(offsetNs.load()); };
        result.watchdogPeriod = std::chrono::milliseconds(2);
        result.wallSeconds = [this] { return wall.load(); };
        return result;
    }
};

// Waits for a condition with a deadline, letting queued signals through.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::milliseconds(5000))
{
    // Measured on the real clock, not a FakeClock, since a fake one that nobody advances would
    // never reach the deadline.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        // Reached only after the condition came out false, so a condition that already holds gives
        // true even with a deadline of zero.
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Runs what is queued for the calling thread. Without it, a condition that depends on a
        // queued slot of this thread could never come true, however long the wait.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What a provider emitted, recorded on whichever thread emitted it. The provider's threads may
// still be emitting when the log goes (a case's locals end before the provider they watch): the
// lines are kept for as long as a connection may add to them, and the log's end disconnects.
class SignalLog
{
public:
    // Connects for the log's whole life; signals emitted before this point are not recorded. The
    // provider is also the context object, so its destruction ends the connections too.
    explicit SignalLog(StreamingProviderNext& provider)
    {
        // Captures a copy of the shared pointer and not this. Each slot below holds its own copy
        // of the function, which keeps the mutex and the lines alive while a slot can still run.
        auto add = [state = m_state](std::string line) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->lines.push_back(std::move(line));
        };
        // A direct slot runs inside the emission, on the emitting thread, so the line is there
        // when the emission returns. A queued one would need the provider's thread to run an event
        // loop first.
        const auto direct = Qt::DirectConnection;
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::actionCancelled, &provider,
            [add](const Streaming::APIAction& a) {
                // The two texts are joined with no space: item "7" with search text "house" gives
                // "actionCancelled 7house".
                add("actionCancelled " + a.itemId.toStdString() + a.searchText.toStdString());
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::actionHandled, &provider,
            [add](const Streaming::APIAction& a) { add("actionHandled " + a.searchText.toStdString()); },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::genericError, &provider,
            [add](const QString& m, const QString& n) {
                add("genericError " + m.toStdString() + " / " + n.toStdString());
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::gotTracks, &provider,
            [add](const Streaming::Paging<Streaming::Track>& p) {
                add("gotTracks " + std::to_string(p.items.size()));
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::loginSucceeded, &provider,
            [add](const QString& n, const QString& l, const QString& a) {
                add("loginSucceeded " + n.toStdString() + " " + l.toStdString() + " " + a.toStdString());
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::loginFailed, &provider,
            [add](const QString& n, const QString& m, bool c) {
                // The flag becomes the last word, so a test can compare the whole line: true ends
                // it in "clear", false in "keep".
                add("loginFailed " + n.toStdString() + " " + m.toStdString() + (c ? " clear" : " keep"));
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::loggedOut, &provider,
            [add](const QString& l) { add("loggedOut " + l.toStdString()); }, direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::hideLoginDialog, &provider, [add] { add("hideLoginDialog"); },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::showAccountInUse, &provider,
            [add](const QString& r, bool t) {
                add("showAccountInUse " + r.toStdString() + (t ? " next" : " stop"));
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::showTrackNotAvailable, &provider,
            [add](const Streaming::Track&, int deck, const QString& r, bool next) {
                add("showTrackNotAvailable " + std::to_string(deck) + " " + r.toStdString() +
                    (next ? " next" : " stop"));
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::downloadCompleted, &provider,
            [add](const QString&, const QString& path, int deck, const Streaming::Track&, bool) {
                add("downloadCompleted " + std::to_string(deck) + " " + path.toStdString());
            },
            direct);
        // The line starts with "gotTrack ", and "gotTracks 3" shares all but the space. Search
        // with the space included to leave the paged results out.
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::gotTrack, &provider,
            [add](const Streaming::Track& t, int deck) {
                add("gotTrack " + t.title + " " + std::to_string(deck));
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::pairingCode, &provider,
            [add](const QString& c) { add("pairingCode " + c.toStdString()); }, direct);
        // Recorded as "countdown", not under the signal's name, so a search for "pairingCountdown"
        // finds nothing.
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::pairingCountdown, &provider,
            [add](int left) { add("countdown " + std::to_string(left)); }, direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::trackSearchResult, &provider,
            [add](const Streaming::Paging<Streaming::Track>& p) {
                add("trackSearchResult " + std::to_string(p.items.size()));
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::artistSearchResult, &provider,
            [add](const Streaming::Paging<Streaming::Artist>& p, int) {
                add("artistSearchResult " + std::to_string(p.items.size()));
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::playlistSearchResult, &provider,
            [add](const Streaming::Paging<Streaming::Playlist>& p, int type) {
                // The type comes before the number of items: two playlists of type 1 give
                // "playlistSearchResult 1 2".
                add("playlistSearchResult " + std::to_string(type) + " " + std::to_string(p.items.size()));
            },
            direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::clearAllSearchResults, &provider,
            [add] { add("clearAllSearchResults"); }, direct);
        m_connections << QObject::connect(
            &provider, &StreamingProviderNext::configurationOptionsUpdated, &provider,
            [add] { add("configurationOptionsUpdated"); }, direct);
    }

    // Disconnecting does not wait for a slot already running on another thread. Such a slot may
    // still add its line, into the state it shares.
    ~SignalLog()
    {
        for (const QMetaObject::Connection& connection : qAsConst(m_connections))
            QObject::disconnect(connection);
    }
    // A copy would hold the same connections, and whichever log ended first would cut off the
    // other.
    SignalLog(const SignalLog&) = delete;
    SignalLog& operator=(const SignalLog&) = delete;

    // Returns a copy taken under the lock, so the caller can walk it while other threads go on
    // adding lines.
    std::vector<std::string> all() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->lines;
    }
    // The lines that start with `prefix`.
    std::vector<std::string> starting(const std::string& prefix) const
    {
        std::vector<std::string> found;
        // Works on the snapshot from all(), so the lock is not held while filtering. A line
        // shorter than the prefix simply does not match.
        for (const std::string& line : all())
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }
    // Counts by prefix as starting() does; an empty prefix counts every line.
    std::size_t count(const std::string& prefix) const { return starting(prefix).size(); }

private:
    // The mutex lives beside the lines it guards, so both last exactly as long as the last holder
    // of the shared pointer.
    struct State
    {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    QVector<QMetaObject::Connection> m_connections;
};
