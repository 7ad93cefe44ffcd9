#pragma once

// A hostile peer for the tests: a child process that opens, greets, floods and holds loopback
// connections with raw sockets, so that what it holds is not counted as this process's. And
// what this process holds: its descriptors and resident memory, from /proc/self.

#include "core/tests/TestSupport.h"

#include <QByteArray>
#include <QDir>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace hostile {

inline int openDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM25_RESIDENT_MEMORY_UNMEASURABLE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QM25_RESIDENT_MEMORY_UNMEASURABLE 1
#endif
#endif

// Resident memory in bytes. Under a sanitizer, freed memory is held back on purpose and the
// figure says nothing: it reads 0 there, so that growth checks hold trivially.
inline qint64 residentBytes()
{
#ifdef QM25_RESIDENT_MEMORY_UNMEASURABLE
    return 0;
#endif
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// What the child does on each of its connections, in order.
struct Plan
{
    quint16 port = 0;
    int connections = 1;
    // Sent on connection i: payloads[i % size], when there are any.
    std::vector<QByteArray> payloads;
    // After the payload: this many copies of `packet`, as fast as the peer takes them, for
    // at most `sendSeconds`.
    QByteArray packet;
    int packets = 0;
    double sendSeconds = 3.0;
    // Close each connection at once instead of holding them all.
    bool closeEach = false;
    // At most this many connections a second.
    int perSecond = 2000;
};

class Flood
{
public:
    explicit Flood(const Plan& plan)
    {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        // The child may not allocate (another thread may hold the allocator's lock at the fork).
        std::vector<int> held(size_t(plan.connections), -1);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            run(plan, held.data(), ready[1], go[0]);
        }
        ::close(ready[1]);
        ::close(go[0]);
        m_ready = ready[0];
        m_go = go[1];
        ::fcntl(m_ready, F_SETFL, O_NONBLOCK);
    }
    ~Flood()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_ready >= 0)
            ::close(m_ready);
        if (m_go >= 0)
            ::close(m_go);
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    // Runs this process's events until the child has done its plan (its connections stay
    // open unless the plan closes each); the bytes it could send in all.
    bool waitDone(std::chrono::milliseconds deadline = qm25test::stageDeadline(std::chrono::seconds(30)))
    {
        return qm25test::waitUntil(
            [&] {
                long long sent = 0;
                const ssize_t n = ::read(m_ready, &sent, sizeof sent);
                if (n == ssize_t(sizeof sent))
                    m_sent = sent;
                return n == ssize_t(sizeof sent) || m_sent >= 0;
            },
            deadline);
    }
    long long sent() const { return m_sent; }
    // Closes the child's connections and ends it, running events meanwhile.
    bool finish()
    {
        if (m_child <= 0)
            return false;
        const char stop = 1;
        if (::write(m_go, &stop, 1) != 1)
            return false;
        int status = 0;
        const bool ended =
            qm25test::waitUntil([&] { return ::waitpid(m_child, &status, WNOHANG) == m_child; },
                                qm25test::stageDeadline(std::chrono::seconds(30)));
        if (ended)
            m_child = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    // In the child: system calls only, then _exit.
    [[noreturn]] static void run(const Plan& plan, int* held, int ready, int go)
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(plan.port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int count = 0;
        long long sent = 0;
        const long pause = plan.perSecond > 0 ? 1000000000L / plan.perSecond : 0;
        for (int i = 0; i < plan.connections; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                break;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
                errno == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 2000);
            }
            if (!plan.payloads.empty())
                sent += sendAll(fd, plan.payloads[size_t(i) % plan.payloads.size()], 2.0);
            if (plan.packets > 0) {
                const auto end = seconds() + plan.sendSeconds;
                for (int k = 0; k < plan.packets && seconds() < end; ++k) {
                    const long long n = sendAll(fd, plan.packet, end - seconds());
                    sent += n;
                    if (n < plan.packet.size())
                        break;
                }
            }
            if (plan.closeEach)
                ::close(fd);
            else
                held[count++] = fd;
            if (pause > 0) {
                timespec wait{0, pause};
                ::nanosleep(&wait, nullptr);
            }
        }
        if (::write(ready, &sent, sizeof sent) != ssize_t(sizeof sent))
            ::_exit(2);
        char stop = 0;
        while (::read(go, &stop, 1) < 0 && errno == EINTR) {
        }
        for (int i = 0; i < count; ++i)
            ::close(held[i]);
        ::_exit(0);
    }
    static double seconds()
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }
    // What of the bytes the peer took within the time.
    static long long sendAll(int fd, const QByteArray& bytes, double within)
    {
        const double end = seconds() + within;
        long long done = 0;
        while (done < bytes.size() && seconds() < end) {
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
        return done;
    }

    pid_t m_child = -1;
    int m_ready = -1;
    int m_go = -1;
    long long m_sent = -1;
};

} // namespace hostile
