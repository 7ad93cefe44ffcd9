/*
 * Serves canned HTTP answers to tests over real sockets. The constructor binds and listens before
 * it starts the accepting thread, and each accepted connection gets a worker thread that reads one
 * request, records it, picks an answer by path and sends it whole, in pieces, late or cut short.
 * Routes, recorded requests and counters are shared between the workers and the test under one
 * mutex. Routes should be in place before the client asks, since an unknown path gets a 404. The
 * destructor wakes held workers and joins every thread.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP/1.1 server of the test's own on 127.0.0.1 and a free port: it records what it is
// sent and answers from a route table, one request per connection.
class LoopbackHttpServer
{
public:
    // Tests fill this by position, so a new field belongs at the end and the order must stay.
    struct Route
    {
        int status = 200;
        std::string reason = "OK";
        std::vector<std::string> headers; // extra lines, "Name: value"
        std::string body;
        // Without the header a client learns the end of the body only from the closing connection.
        bool contentLength = true;
        std::size_t chunk = 0; // 0: all at once
        std::chrono::milliseconds chunkDelay{0};
        std::size_t closeAfter = std::string::npos; // body bytes sent before the connection drops
        // The server waits here before the body until release() is called.
        bool holdBody = false;
    };

    // The target keeps its query string as sent, still encoded, and header names keep the spelling
    // of the client.
    struct Recorded
    {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;
        std::string body;
    };

    LoopbackHttpServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port; getsockname below reads back which one it
        // was.
        address.sin_port = 0;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(listener, 16);
        acceptor = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackHttpServer()
    {
        // Set before release so that workers in the middle of a chunked body also stop at their
        // next piece. A worker still reading a request is not woken by this, so clients should be
        // finished before the server goes.
        stopping = true;
        release();
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        // The acceptor is joined first because it alone adds workers; after that the list no
        // longer changes and can be walked without the lock.
        acceptor.join();
        for (auto& worker : workers)
            worker.join();
    }

    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    void route(const std::string& path, Route answer)
    {
        // Paths are matched without their query string, and a second call for a path replaces its
        // answer.
        std::lock_guard<std::mutex> lock(mutex);
        routes[path] = std::move(answer);
    }

    // Answers the path with each route in turn; the last one stays.
    void routeSequence(const std::string& path, std::vector<Route> answers)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A sequence takes precedence over a plain route for the same path; an empty one falls
        // back to that route.
        sequences[path].assign(answers.begin(), answers.end());
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Stays set: once released, later answers with holdBody are not held either.
        released = true;
        condition.notify_all();
    }

    std::vector<Recorded> recorded() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

    std::size_t requestCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.size();
    }

    // Connections served to their end, and of those the held ones whose client had gone
    // before the body was let out.
    std::size_t finishedCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
    std::size_t abandonedCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return abandoned;
    }

private:
    void acceptLoop()
    {
        while (!stopping) {
            pollfd waiting{listener, POLLIN, 0};
            // Waits at most 50 ms at a time, so the loop notices stopping even when nobody
            // connects.
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            workers.emplace_back([this, connection] { serve(connection); });
        }
    }

    static bool sendAll(int connection, const char* data, std::size_t length)
    {
        while (length > 0) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns writing to a
            // closed connection into an error return; otherwise SIGPIPE could end the test
            // process.
            const ssize_t sent = ::send(connection, data, length, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            length -= std::size_t(sent);
        }
        return true;
    }

    void serve(int connection)
    {
        std::string input;
        char buffer[65536];
        std::size_t headerEnd = std::string::npos;
        // Reads up to the blank line that ends the headers; the last read may already contain the
        // start of the body.
        while ((headerEnd = input.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(connection);
                // A client that leaves before its headers are complete is neither recorded nor
                // counted as finished.
                return;
            }
            input.append(buffer, std::size_t(got));
        }
        Recorded request;
        const std::string head = input.substr(0, headerEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const std::size_t space = first.find(' ');
        request.method = first.substr(0, space);
        // The target lies between the first and the last space: in "GET /q?a=1 HTTP/1.1" these are
        // at 3 and 10, which leaves the 6 characters "/q?a=1".
        request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
        std::size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (position < head.size()) {
            std::size_t end = head.find("\r\n", position);
            if (end == std::string::npos)
                end = head.size();
            const std::string line = head.substr(position, end - position);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos)
                request.headers[line.substr(0, colon)] = line.substr(line.find_first_not_of(' ', colon + 1));
            position = end + 2;
        }
        std::size_t expected = 0;
        if (request.headers.count("Content-Length"))
            expected = std::stoul(request.headers["Content-Length"]);
        request.body = input.substr(headerEnd + 4);
        // Without a Content-Length the expected size is 0 and only what came along with the
        // headers is kept. If the client closes early, the shorter body is recorded.
        while (request.body.size() < expected) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.body.append(buffer, std::size_t(got));
        }
        const std::string path = request.target.substr(0, request.target.find('?'));
        Route answer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before any byte of the answer is sent, so a client that has its answer
            // finds its request in recorded().
            requests.push_back(request);
            auto found = routes.find(path);
            auto sequence = sequences.find(path);
            if (sequence != sequences.end() && !sequence->second.empty()) {
                // For a sequence of A and B the first request gets A, and the second and all later
                // ones get B.
                answer = sequence->second.front();
                if (sequence->second.size() > 1)
                    sequence->second.pop_front();
            } else if (found != routes.end())
                answer = found->second;
            else
                answer = Route{404, "Not Found", {}, "no such route"};
        }
        std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
        for (const std::string& line : answer.headers)
            reply += line + "\r\n";
        // Announces the full body size even when closeAfter cuts the body, which is how a test
        // gets a truncated answer.
        if (answer.contentLength)
            reply += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        bool gone = false;
        if (sendAll(connection, reply.data(), reply.size())) {
            if (answer.holdBody) {
                std::unique_lock<std::mutex> lock(mutex);
                // Checks flags and not just the wake-up, so a release that came before the wait is
                // not missed.
                condition.wait(lock, [this] { return released || stopping.load(); });
                lock.unlock();
                char peek;
                // Looks without blocking or consuming: 0 means the client has closed its side,
                // while a client still waiting makes recv return -1.
                gone = ::recv(connection, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
            }
            const std::size_t limit = std::min(answer.body.size(), answer.closeAfter);
            // A chunk of 0 means one piece of the whole limit. With 20000 bytes, chunk 1000 and
            // closeAfter 5000, five pieces go out and the connection closes.
            const std::size_t chunk = answer.chunk ? answer.chunk : std::max<std::size_t>(limit, 1);
            for (std::size_t sent = 0; sent < limit && !stopping && !gone; sent += chunk) {
                if (!sendAll(connection, answer.body.data() + sent, std::min(chunk, limit - sent)))
                    break;
                if (answer.chunkDelay.count() > 0)
                    std::this_thread::sleep_for(answer.chunkDelay);
            }
        }
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
        std::lock_guard<std::mutex> lock(mutex);
        // Counted after the connection is closed, so a client may see the end of its answer
        // shortly before the count rises.
        ++finished;
        if (gone)
            ++abandoned;
    }

    int listener = -1;
    std::uint16_t m_port = 0;
    // Atomic because the accept loop and the sending loop read it without the mutex.
    std::atomic<bool> stopping{false};
    // Guards the released flag, routes, sequences, requests, both counters and the adding of
    // workers; mutable so that the const readers can lock it.
    mutable std::mutex mutex;
    std::condition_variable condition;
    bool released = false;
    std::map<std::string, Route> routes;
    std::map<std::string, std::deque<Route>> sequences;
    std::vector<Recorded> requests;
    std::size_t finished = 0;
    std::size_t abandoned = 0;
    std::thread acceptor;
    std::vector<std::thread> workers;
};
