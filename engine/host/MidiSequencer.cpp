/*
 * Gives the MIDI code its own clients of the ALSA sequencer. open() first asks the factory, if one
 * is set; otherwise it opens an alsa-lib handle and gives it to an AlsaSeqClient, which owns the
 * handle and closes it at its end. The structures alsa-lib needs for infos, subscriptions and
 * tempo live no longer than one call, and their contents leave as plain values. The factory is the
 * only state the clients share, and a mutex guards it.
 */
#include "engine/host/MidiSequencer.h"

#include <mutex>

namespace {

class AlsaSeqClient : public MidiSeqClient
{
public:
    explicit AlsaSeqClient(snd_seq_t* seq) : m_seq(seq) {}
    ~AlsaSeqClient() override { snd_seq_close(m_seq); }

    int id() const override { return snd_seq_client_id(m_seq); }
    int setName(const std::string& name) override { return snd_seq_set_client_name(m_seq, name.c_str()); }
    std::vector<MidiSeqClientInfo> clients() override
    {
        std::vector<MidiSeqClientInfo> out;
        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_malloc(&info);
        // The query moves on to the next client above the given number, so -1 starts before client
        // 0; a negative result ends the walk after the last one.
        snd_seq_client_info_set_client(info, -1);
        while (snd_seq_query_next_client(m_seq, info) >= 0)
            out.push_back({snd_seq_client_info_get_client(info), snd_seq_client_info_get_name(info)});
        snd_seq_client_info_free(info);
        return out;
    }
    std::vector<MidiSeqPortInfo> ports(int client) override
    {
        std::vector<MidiSeqPortInfo> out;
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_malloc(&info);
        snd_seq_port_info_set_client(info, client);
        snd_seq_port_info_set_port(info, -1);
        while (snd_seq_query_next_port(m_seq, info) >= 0)
            out.push_back(convert(info));
        snd_seq_port_info_free(info);
        return out;
    }
    int anyPortInfo(int client, int port, MidiSeqPortInfo* out) override
    {
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_malloc(&info);
        // Asks for one exact address, where ports() walks a whole client. On failure out keeps its
        // old contents, and with a null out the call merely tests that the port exists.
        const int err = snd_seq_get_any_port_info(m_seq, client, port, info);
        if (err >= 0 && out)
            *out = convert(info);
        snd_seq_port_info_free(info);
        return err;
    }
    int createPort(const std::string& name, unsigned caps, unsigned type, int queue) override
    {
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_malloc(&info);
        snd_seq_port_info_set_name(info, name.c_str());
        snd_seq_port_info_set_capability(info, caps);
        snd_seq_port_info_set_type(info, type);
        snd_seq_port_info_set_midi_channels(info, 16);
        // A negative queue means no time stamps; 0 is a valid queue number, so the test cannot be
        // for non-zero.
        if (queue >= 0) {
            snd_seq_port_info_set_timestamping(info, 1);
            snd_seq_port_info_set_timestamp_real(info, 1);
            snd_seq_port_info_set_timestamp_queue(info, queue);
        }
        int err = snd_seq_create_port(m_seq, info);
        // Creating returns 0, not the number; the assigned port is written into info, so it must
        // be read before the free.
        if (err >= 0)
            err = snd_seq_port_info_get_port(info);
        snd_seq_port_info_free(info);
        return err;
    }
    int deletePort(int port) override { return snd_seq_delete_port(m_seq, port); }
    int subscribe(int senderClient, int senderPort, int destClient, int destPort, int queue) override
    {
        snd_seq_port_subscribe_t* sub = subscription(senderClient, senderPort, destClient, destPort);
        if (queue >= 0)
            snd_seq_port_subscribe_set_queue(sub, queue);
        // Stamps events in seconds and nanoseconds instead of ticks, taken anew from the
        // subscription's queue as they pass.
        snd_seq_port_subscribe_set_time_real(sub, 1);
        snd_seq_port_subscribe_set_time_update(sub, 1);
        const int err = snd_seq_subscribe_port(m_seq, sub);
        snd_seq_port_subscribe_free(sub);
        return err;
    }
    int unsubscribe(int senderClient, int senderPort, int destClient, int destPort) override
    {
        snd_seq_port_subscribe_t* sub = subscription(senderClient, senderPort, destClient, destPort);
        const int err = snd_seq_unsubscribe_port(m_seq, sub);
        snd_seq_port_subscribe_free(sub);
        return err;
    }
    int allocQueue(const std::string& name) override
    {
        const int queue = snd_seq_alloc_named_queue(m_seq, name.c_str());
        if (queue < 0)
            return queue;
        snd_seq_queue_tempo_t* tempo = nullptr;
        snd_seq_queue_tempo_malloc(&tempo);
        // 50000 us divided by 24 ticks gives a tick of about 2.08 ms.
        snd_seq_queue_tempo_set_tempo(tempo, 50000);
        snd_seq_queue_tempo_set_ppq(tempo, 24);
        snd_seq_set_queue_tempo(m_seq, queue, tempo);
        snd_seq_queue_tempo_free(tempo);
        snd_seq_drain_output(m_seq);
        return queue;
    }
    int freeQueue(int queue) override { return snd_seq_free_queue(m_seq, queue); }
    int controlQueue(int queue, bool start) override
    {
        const int err =
            snd_seq_control_queue(m_seq, queue, start ? SND_SEQ_EVENT_START : SND_SEQ_EVENT_STOP, 0, nullptr);
        // The start or stop event sits in the output buffer until it is drained, so without this
        // the queue would not change yet. The result returned is that of buffering the event.
        snd_seq_drain_output(m_seq);
        return err;
    }
    std::vector<pollfd> pollDescriptors() override
    {
        // A negative count is an error code and would become a huge size_t, so it counts as 0;
        // afterwards the vector shrinks to the descriptors really filled in.
        std::vector<pollfd> fds(size_t(std::max(0, snd_seq_poll_descriptors_count(m_seq, POLLIN))));
        const int n = snd_seq_poll_descriptors(m_seq, fds.data(), unsigned(fds.size()), POLLIN);
        fds.resize(size_t(std::max(0, n)));
        return fds;
    }
    // The 1 also fetches events waiting in the sequencer into the input buffer; 0 would count only
    // those already buffered.
    int inputPending() override { return snd_seq_event_input_pending(m_seq, 1); }
    int eventInput(snd_seq_event_t** event) override { return snd_seq_event_input(m_seq, event); }
    int outputDirect(snd_seq_event_t* event) override { return snd_seq_event_output_direct(m_seq, event); }

private:
    static MidiSeqPortInfo convert(const snd_seq_port_info_t* info)
    {
        // The address and name belong to info; the returned copy stays valid after the caller
        // frees it.
        const snd_seq_addr_t* addr = snd_seq_port_info_get_addr(info);
        return {addr->client, addr->port, snd_seq_port_info_get_name(info),
                snd_seq_port_info_get_capability(info), snd_seq_port_info_get_type(info)};
    }
    // Fills in both ends of a connection for subscribe() and unsubscribe(), which must free the
    // result.
    static snd_seq_port_subscribe_t* subscription(int senderClient, int senderPort, int destClient,
                                                  int destPort)
    {
        snd_seq_port_subscribe_t* sub = nullptr;
        snd_seq_port_subscribe_malloc(&sub);
        snd_seq_addr_t sender{uint8_t(senderClient), uint8_t(senderPort)};
        snd_seq_addr_t dest{uint8_t(destClient), uint8_t(destPort)};
        snd_seq_port_subscribe_set_sender(sub, &sender);
        snd_seq_port_subscribe_set_dest(sub, &dest);
        return sub;
    }

    snd_seq_t* m_seq;
};

std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

MidiSequencer::Factory& factory()
{
    static MidiSequencer::Factory f;
    return f;
}

} // namespace

std::unique_ptr<MidiSeqClient> MidiSequencer::open(bool input, int* error)
{
    {
        // Held while the factory runs, so it cannot be replaced in mid-call; a factory that itself
        // calls open() or setFactory() would deadlock. The block ends before alsa-lib is opened.
        std::lock_guard<std::mutex> lock(factoryMutex());
        if (factory())
            return factory()(input, error);
    }
    snd_seq_t* seq = nullptr;
    const int err =
        snd_seq_open(&seq, "default", input ? SND_SEQ_OPEN_DUPLEX : SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK);
    if (error)
        *error = err;
    if (err < 0)
        return nullptr;
    return std::make_unique<AlsaSeqClient>(seq);
}

void MidiSequencer::setFactory(Factory f)
{
    std::lock_guard<std::mutex> lock(factoryMutex());
    factory() = std::move(f);
}
