/*
 * Stands in for the system MIDI sequencer inside one process, so that code going through
 * MidiSequencer can be driven by a test. An event enters through inject, from the test, or through
 * outputDirect, from an opened client. Both end in deliverLocked, which copies it into the queue
 * of each matching subscriber and writes one byte to that subscriber's pipe, and eventInput or
 * takeEvents fetch it from there. One mutex guards the client table and the subscriptions, and the
 * functions ending in Locked expect the caller to hold it. The object has to outlive the clients
 * it hands out, since they point back to it.
 */
#pragma once

#include "engine/host/MidiSequencer.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <unistd.h>

// An in-process sequencer: clients with ports, subscriptions, per-client event queues with
// a pollable pipe, direct output to subscribers. Installed as the sequencer for its lifetime.
class FakeSequencer
{
public:
    struct Stored
    {
        snd_seq_event_t event;
        // The payload travels beside the event, because the pointer inside a variable-length event
        // refers to the sender's buffer, which need not live until the event is read.
        std::vector<unsigned char> ext;
    };

    FakeSequencer()
    {
        addClient("System", 0);
        // The lambda captures this, which is why the destructor puts an empty factory in its
        // place.
        MidiSequencer::setFactory([this](bool, int* error) -> std::unique_ptr<MidiSeqClient> {
            if (refuseOpen) {
                *error = -ENOENT;
                return nullptr;
            }
            *error = 0;
            // Counted down again in ~Client, so outside clients made with addClient do not show in
            // openClients.
            ++m_open;
            return std::make_unique<Client>(this, addClient("", -1));
        });
    }
    ~FakeSequencer() { MidiSequencer::setFactory({}); }

    // An outside client (a controller); answers its id.
    int addClient(const std::string& name, int id = -1)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A negative id takes the next number from 128 upward; numbers of removed clients are not
        // handed out again.
        if (id < 0)
            id = m_nextId++;
        State& s = m_clients[id];
        s.name = name;
        // With both ends at -1 the write and the close are skipped, so events still queue but
        // nothing wakes a poller.
        if (pipe(s.pipe) != 0)
            s.pipe[0] = s.pipe[1] = -1;
        return id;
    }
    int addPort(int client, const std::string& name, unsigned caps,
                unsigned type = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        State& s = m_clients[client];
        // Port numbers count up from 0 within each client and are not reused after deletePort.
        const int port = s.nextPort++;
        s.ports[port] = {client, port, name, caps, type};
        return port;
    }
    void removeClient(int client)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        removeLocked(client);
    }
    // An event from an outside port to its subscribers.
    void inject(int client, int port, snd_seq_event_t event, const std::vector<unsigned char>& ext = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The source is overwritten here, so the caller only fills in the type and data. The
        // address fields are 8 bits wide, hence the casts.
        event.source.client = uint8_t(client);
        event.source.port = uint8_t(port);
        deliverLocked(event, ext);
    }
    bool subscribed(int sc, int sp, int dc, int dp)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_subs.begin(), m_subs.end(), Sub{sc, sp, dc, dp}) != m_subs.end();
    }
    // Events queued for a client (an outside one receives what the devices send).
    std::vector<Stored> takeEvents(int client)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the queue is emptied; the bytes in the pipe stay, so poll would still report a
        // client drained this way as readable.
        std::vector<Stored> out(m_clients[client].queue.begin(), m_clients[client].queue.end());
        m_clients[client].queue.clear();
        return out;
    }
    int clientCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // System and the outside clients count too, so a fresh sequencer answers 1.
        return int(m_clients.size());
    }

    // Clients opened through the sequencer and not yet closed.
    int openClients() const { return m_open.load(); }

    // While set, opening a client fails with -ENOENT. It is read without the lock, so change it
    // when no other thread is opening one.
    bool refuseOpen = false;

private:
    struct Sub
    {
        int sc, sp, dc, dp;
        bool operator==(const Sub& o) const { return sc == o.sc && sp == o.sp && dc == o.dc && dp == o.dp; }
    };
    struct State
    {
        std::string name;
        std::map<int, MidiSeqPortInfo> ports;
        int nextPort = 0;
        std::deque<Stored> queue;
        int pipe[2] = {-1, -1};
    };

    void removeLocked(int client)
    {
        auto it = m_clients.find(client);
        if (it == m_clients.end())
            return;
        // Closing the pipe ends the descriptor that pollDescriptors gave out, so nobody may still
        // be polling it.
        for (int fd : it->second.pipe)
            if (fd >= 0)
                ::close(fd);
        m_clients.erase(it);
        // Subscriptions go in both directions, whether the client was sender or receiver, so a
        // later client with the same id inherits none.
        m_subs.erase(std::remove_if(m_subs.begin(), m_subs.end(),
                                    [client](const Sub& s) { return s.sc == client || s.dc == client; }),
                     m_subs.end());
    }
    // Walks the subscriptions in the order they were made. Each match gets its own copy, so a pair
    // subscribed twice receives the event twice, and an event without a match is dropped.
    void deliverLocked(const snd_seq_event_t& event, const std::vector<unsigned char>& ext)
    {
        for (const Sub& s : m_subs) {
            if (s.sc != event.source.client || s.sp != event.source.port)
                continue;
            auto it = m_clients.find(s.dc);
            if (it == m_clients.end())
                continue;
            Stored stored{event, ext};
            // The destination is filled in per subscription, so a receiver with several ports can
            // tell which one was meant.
            stored.event.dest.client = uint8_t(s.dc);
            stored.event.dest.port = uint8_t(s.dp);
            it->second.queue.push_back(stored);
            const char byte = 1;
            // The byte follows the queued event under the same lock, so a woken reader finds it.
            // If the write fails, the event stays queued and the next subscriber is served.
            if (it->second.pipe[1] >= 0 && ::write(it->second.pipe[1], &byte, 1) < 0)
                continue;
        }
    }

    class Client : public MidiSeqClient
    {
    public:
        Client(FakeSequencer* world, int id) : m_world(world), m_id(id) {}
        ~Client() override
        {
            m_world->removeClient(m_id);
            --m_world->m_open;
        }
        int id() const override { return m_id; }
        int setName(const std::string& name) override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            m_world->m_clients[m_id].name = name;
            return 0;
        }
        std::vector<MidiSeqClientInfo> clients() override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            std::vector<MidiSeqClientInfo> out;
            for (const auto& c : m_world->m_clients)
                out.push_back({c.first, c.second.name});
            return out;
        }
        std::vector<MidiSeqPortInfo> ports(int client) override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            std::vector<MidiSeqPortInfo> out;
            auto it = m_world->m_clients.find(client);
            if (it != m_world->m_clients.end())
                for (const auto& p : it->second.ports)
                    out.push_back(p.second);
            return out;
        }
        int anyPortInfo(int client, int port, MidiSeqPortInfo* info) override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            auto it = m_world->m_clients.find(client);
            // The port is checked before operator[] is used below, which would otherwise insert an
            // empty one.
            if (it == m_world->m_clients.end() || !it->second.ports.count(port))
                return -ENOENT;
            if (info)
                *info = it->second.ports[port];
            return 0;
        }
        int createPort(const std::string& name, unsigned caps, unsigned type, int) override
        {
            // Takes no lock itself: addPort locks the same non-recursive mutex, and a second lock
            // here would deadlock.
            return m_world->addPort(m_id, name, caps, type);
        }
        int deletePort(int port) override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            return m_world->m_clients[m_id].ports.erase(port) ? 0 : -ENOENT;
        }
        int subscribe(int sc, int sp, int dc, int dp, int) override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            if (!m_world->m_clients.count(sc) || !m_world->m_clients.count(dc))
                return -ENOENT;
            m_world->m_subs.push_back({sc, sp, dc, dp});
            return 0;
        }
        int unsubscribe(int sc, int sp, int dc, int dp) override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            auto& subs = m_world->m_subs;
            auto it = std::find(subs.begin(), subs.end(), Sub{sc, sp, dc, dp});
            if (it == subs.end())
                return -ENOENT;
            // Removes one entry per call, so a pair subscribed twice needs two calls.
            subs.erase(it);
            return 0;
        }
        // Delivery is immediate, so there are no queues to keep; these calls just report success,
        // with 0 as the queue id.
        int allocQueue(const std::string&) override { return 0; }
        int freeQueue(int) override { return 0; }
        int controlQueue(int, bool) override { return 0; }
        std::vector<pollfd> pollDescriptors() override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            // Each queued event has its byte in the pipe, so the descriptor stays readable until
            // eventInput has taken the last one.
            return {{m_world->m_clients[m_id].pipe[0], POLLIN, 0}};
        }
        int inputPending() override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            return int(m_world->m_clients[m_id].queue.size());
        }
        int eventInput(snd_seq_event_t** event) override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            State& s = m_world->m_clients[m_id];
            // This has to come before the read: the pipe is blocking, and reading it empty would
            // hang with the mutex held.
            if (s.queue.empty())
                return -EAGAIN;
            m_current = s.queue.front();
            s.queue.pop_front();
            char byte;
            if (::read(s.pipe[0], &byte, 1) < 0)
                return -EIO;
            // Points the event at the payload copy in m_current, since the queue's copy is gone.
            // The result is therefore valid only until the next eventInput on this client.
            if (!m_current.ext.empty())
                snd_seq_ev_set_variable(&m_current.event, unsigned(m_current.ext.size()),
                                        m_current.ext.data());
            *event = &m_current.event;
            return 1;
        }
        int outputDirect(snd_seq_event_t* event) override
        {
            std::lock_guard<std::mutex> lock(m_world->m_mutex);
            snd_seq_event_t copy = *event;
            // Only the client number is stamped; the source port is the caller's and has to match
            // a subscription.
            copy.source.client = uint8_t(m_id);
            std::vector<unsigned char> ext;
            if (snd_seq_ev_is_variable(event)) {
                auto* p = static_cast<const unsigned char*>(event->data.ext.ptr);
                ext.assign(p, p + event->data.ext.len);
            }
            m_world->deliverLocked(copy, ext);
            return int(sizeof(snd_seq_event_t) + ext.size());
        }

    private:
        FakeSequencer* m_world;
        int m_id;
        Stored m_current;
    };

    std::mutex m_mutex;
    std::map<int, State> m_clients;
    std::vector<Sub> m_subs;
    int m_nextId = 128;
    std::atomic<int> m_open{0};
};
