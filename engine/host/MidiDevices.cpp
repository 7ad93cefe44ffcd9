/*
 * Carries MIDI between ALSA sequencer ports and the player, one device for each port and
 * direction. An input device subscribes its own port to the source, and a thread decodes the
 * events, lets an assembler join SysEx parts and passes complete messages to the callback. An
 * output device subscribes the destination to its own port at construction and encodes each
 * message into one sequencer event, sent at once on the caller's thread. Each device has its own
 * sequencer client, and the input thread must be joined before that client, the pipe or the
 * callback goes away.
 */
#include "engine/host/MidiDevices.h"

#include "engine/host/MidiInputAssembler.h"
#include "engine/host/MidiSequencer.h"
#include "core/thread/Thread.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

veyMidiMessage parseSysExString(const std::string& text)
{
    std::vector<unsigned char> bytes;
    const QStringList tokens = QString::fromStdString(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        bool ok = false;
        const unsigned value = token.trimmed().toUInt(&ok, 16);
        // One bad token spoils the whole text: the bytes read so far are given up for an empty
        // SysEx.
        if (!ok)
            return veyMidiMessage({0xF0, 0xF7});
        // Only the low eight bits count, so 1F0 is read as F0.
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    }
    if (bytes.empty())
        return veyMidiMessage({0xF0, 0xF7});
    // A lone frame byte would pass the test below and go out as half a frame.
    if (bytes.size() == 1 && (bytes[0] == 0xF0 || bytes[0] == 0xF7)) {
        qCWarning(lcDeviceManagerMidi()) << "Invalid sysex";
        return veyMidiMessage({0xF0, 0xF7});
    }
    // Either frame byte is enough to take the text as it stands: F0 43 gets no F7 added, while 43
    // 10 becomes F0 43 10 F7.
    if (bytes.front() == 0xF0 || bytes.back() == 0xF7)
        return veyMidiMessage(bytes);
    bytes.insert(bytes.begin(), 0xF0);
    bytes.push_back(0xF7);
    return veyMidiMessage(bytes);
}

midiInDevice::midiInDevice(const std::string& key, int client, int port)
    : m_key(key), m_sourceClient(client), m_sourcePort(port)
{
    int err = 0;
    m_seq = MidiSequencer::open(true, &err);
    if (!m_seq) {
        qCWarning(lcDeviceManagerMidiIn()) << "Couldn't open ALSA sequencer for" << key.c_str();
        return;
    }
    m_seq->setName(key);
    m_ownClient = m_seq->id();
    // The pipe is how close() wakes the input thread out of its wait for events.
    if (pipe2(m_pipe, O_CLOEXEC) != 0) {
        qCWarning(lcDeviceManagerMidiIn()) << "Couldn't create pipe for" << key.c_str();
        // A negative descriptor marks the device as unusable, and open() refuses it.
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    m_queue = m_seq->allocQueue(key + " Input Queue");
}

midiInDevice::~midiInDevice()
{
    // Joins the input thread, which still uses the pipe and the sequencer released below.
    if (m_open)
        close();
    for (int& fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Needs the client, so it comes before the sequencer is let go.
    if (m_seq && m_queue >= 0)
        m_seq->freeQueue(m_queue);
    m_seq.reset();
}

bool midiInDevice::start(veyDeviceCallback* callback)
{
    if (!callback || m_open)
        return false;
    // The callback and the delivery function must be in place before open(), since the thread it
    // starts may deliver a message at once.
    m_callback = callback;
    m_deliver = [this](const veyMidiMessage& message) {
        if (m_callback)
            m_callback->processMidi(this, 1, &message);
    };
    return open();
}

bool midiInDevice::stopDevice()
{
    if (!m_open)
        return false;
    // Closing joins the thread, so no delivery is under way when the callback is cleared.
    close();
    m_callback = nullptr;
    return true;
}

bool midiInDevice::open()
{
    if (m_open) {
        qCWarning(lcDeviceManagerMidiIn()) << "Already open:" << m_key.c_str();
        return false;
    }
    if (!m_seq || m_pipe[0] < 0)
        return false;
    MidiSeqPortInfo info;
    const unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    // The port may have vanished or changed since the device was listed, so its capabilities are
    // asked for again.
    if (m_seq->anyPortInfo(m_sourceClient, m_sourcePort, &info) < 0 || (info.caps & readable) != readable) {
        qCWarning(lcDeviceManagerMidiIn())
            << "Invalid client id/port id specified:" << m_key.c_str() << ", client id:" << m_sourceClient
            << ", port id:" << m_sourcePort;
        return false;
    }
    // The source writes its events into this port, hence the write capabilities on an input
    // device.
    const int port =
        m_seq->createPort(m_key, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION, m_queue);
    if (port < 0) {
        qCWarning(lcDeviceManagerMidiIn())
            << "Couldn't create input port:" << m_key.c_str() << "because:" << snd_strerror(port);
        return false;
    }
    m_ownPort = port;
    const int err = m_seq->subscribe(m_sourceClient, m_sourcePort, m_ownClient, m_ownPort, m_queue);
    if (err < 0) {
        qCWarning(lcDeviceManagerMidiIn())
            << "Couldn't subscribe port:" << m_key.c_str() << "because:" << snd_strerror(err);
        // Undoes the port creation, so that a later start can try again from the same state.
        m_seq->deletePort(m_ownPort);
        m_ownPort = 255;
        return false;
    }
    m_subscribed = true;
    if (m_queue >= 0)
        m_seq->controlQueue(m_queue, true);
    // Set before the thread exists, because its loop ends as soon as it finds this false.
    m_running = true;
    try {
        m_thread = std::thread([this] {
            vey::Thread::setCpuAffinity(0);
            vey::Thread::setPriority(pthread_t(), 10);
            run();
        });
    } catch (const std::system_error&) {
        qCWarning(lcDeviceManagerMidiIn()) << "Couldn't start midi input thread:" << m_key.c_str();
        m_running = false;
        m_seq->unsubscribe(m_sourceClient, m_sourcePort, m_ownClient, m_ownPort);
        m_subscribed = false;
        return false;
    }
    m_open = true;
    return true;
}

void midiInDevice::close()
{
    // Cuts off the source first, so that no new events arrive while the thread is being stopped.
    if (m_subscribed)
        m_seq->unsubscribe(m_sourceClient, m_sourcePort, m_ownClient, m_ownPort);
    m_subscribed = false;
    if (m_queue >= 0)
        m_seq->controlQueue(m_queue, false);
    if (m_thread.joinable()) {
        m_running = false;
        // The thread may be waiting in poll() without a timeout, where it would not notice the
        // cleared flag; the byte makes the pipe readable and ends the wait.
        const char wake = 1;
        if (::write(m_pipe[1], &wake, 1) < 0)
            qCWarning(lcDeviceManagerMidiIn()) << "Couldn't wake the midi input thread of" << m_key.c_str();
        m_thread.join();
    }
    // 255 stands for no port, both at construction and after a failed subscription.
    if (m_ownPort != 255)
        m_seq->deletePort(m_ownPort);
    m_ownPort = 255;
    m_open = false;
}

void midiInDevice::run()
{
    snd_midi_event_t* decoder = nullptr;
    // The size is that of the encoding buffer, which is not needed here: decoding writes into the
    // caller's memory.
    snd_midi_event_new(0, &decoder);
    // Turns running status off, so each decoded message starts with its status byte. The assembler
    // refuses messages that start with a data byte.
    snd_midi_event_no_status(decoder, 1);
    // Room for the largest message, so the loop never allocates.
    MidiInputAssembler assembler(m_key);
    std::vector<unsigned char> decoded(MidiInputAssembler::MaxSysExBytes);

    std::vector<pollfd> fds = m_seq->pollDescriptors();
    // The pipe goes last, which is why the loop looks for it at the back.
    fds.push_back({m_pipe[0], POLLIN, 0});
    while (m_running.load()) {
        // Waits only when nothing is pending: events already fetched into the client's buffer
        // would not wake poll().
        if (m_seq->inputPending() <= 0) {
            for (pollfd& p : fds)
                p.revents = 0;
            if (poll(fds.data(), nfds_t(fds.size()), -1) > 0 && (fds.back().revents & POLLIN)) {
                // Takes the wake byte out of the pipe, so that it does not end the first wait
                // after a reopening.
                char byte;
                if (::read(m_pipe[0], &byte, 1) < 0)
                    continue;
            }
            continue;
        }
        snd_seq_event_t* event = nullptr;
        const int err = m_seq->eventInput(&event);
        if (err < 0 || !event) {
            qCWarning(lcDeviceManagerMidiIn())
                << "Couldn't read midi event with:" << m_key.c_str() << "because:" << snd_strerror(err);
            continue;
        }
        // Notices about the subscription itself reach the port as events too; they are logged and
        // hold no MIDI bytes.
        if (event->type == SND_SEQ_EVENT_PORT_SUBSCRIBED || event->type == SND_SEQ_EVENT_PORT_UNSUBSCRIBED) {
            const snd_seq_connect_t& c = event->data.connect;
            qCWarning(lcDeviceManagerMidiIn())
                << (event->type == SND_SEQ_EVENT_PORT_SUBSCRIBED ? "Port subscribed: ("
                                                                 : "Port unsubscribed: (")
                << c.sender.client << ":" << c.sender.port << ") -> (" << c.dest.client << ":" << c.dest.port
                << ")";
            continue;
        }
        const bool sysEx = event->type == SND_SEQ_EVENT_SYSEX;
        // The part would not fit the decoding buffer. Only its first and last bytes are looked at,
        // so the assembler knows whether a message begins or ends here.
        if (sysEx && event->data.ext.len > MidiInputAssembler::MaxSysExBytes) {
            const auto* data = static_cast<const unsigned char*>(event->data.ext.ptr);
            assembler.dropSysExPart(data && data[0] == 0xF0, data && data[event->data.ext.len - 1] == 0xF7);
            continue;
        }
        // Three bytes hold the longest channel message, such as 90 3C 64; a SysEx part needs as
        // many as it carries. An empty part skips the decoder and is dropped below as undecoded.
        const size_t capacity = sysEx ? event->data.ext.len : 3;
        snd_midi_event_reset_decode(decoder);
        const long count =
            capacity ? snd_midi_event_decode(decoder, decoded.data(), long(capacity), event) : 0;
        if (count <= 0) {
            qCWarning(lcDeviceManagerMidiIn()) << "Event decoding failed, see std::err for more info";
            std::fprintf(stderr, "Event decoding failed: %s\n",
                         count < 0 ? snd_strerror(int(count)) : "no bytes decoded");
            continue;
        }
        // The result points into the assembler and is overwritten by later calls, so it is
        // delivered before the next event is read. Null means there is nothing complete to deliver
        // yet, or the bytes were refused.
        veyMidiMessage* message = sysEx ? assembler.addSysExPart(decoded.data(), size_t(count))
                                        : assembler.addMessage(decoded.data(), size_t(count));
        if (!message)
            continue;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
        // Seconds on the raw monotonic clock, taken when the thread handles the event. The low 16
        // bits of the nanoseconds are cleared, giving steps of 65536 ns: 100000 ns becomes 65536
        // ns.
        message->timeStamp = double(ts.tv_sec) + double(ts.tv_nsec & ~0xFFFFL) * 1e-9;
        if (m_deliver)
            m_deliver(*message);
    }
    snd_midi_event_free(decoder);
}

midiOutDevice::midiOutDevice(const std::string& key, int client, int port)
    : m_key(key), m_destClient(client), m_destPort(port)
{
    const int err = snd_midi_event_new(256, &m_encoder);
    if (err < 0) {
        qCWarning(lcDeviceManagerMidi())
            << "Couldn't create MIDI event parser with size" << 256 << "because:" << snd_strerror(err);
        // Without an encoder the device can still open, but sendEvent() drops each message.
        m_encoder = nullptr;
    } else {
        snd_midi_event_init(m_encoder);
        m_encoderSize = 256;
    }
    int openError = 0;
    m_seq = MidiSequencer::open(false, &openError);
    if (!m_seq) {
        qCWarning(lcDeviceManagerMidiOut()) << "Couldn't open ALSA sequencer for" << key.c_str();
        return;
    }
    m_seq->setName(key);
    m_ownClient = m_seq->id();
    open();
}

void midiOutDevice::close()
{
    // Also covers a device whose sequencer never opened, where there is no client to call.
    if (!m_open)
        return;
    m_seq->unsubscribe(m_ownClient, m_ownPort, m_destClient, m_destPort);
    m_open = false;
}

midiOutDevice::~midiOutDevice()
{
    if (m_open) {
        close();
    } else {
        qCWarning(lcDeviceManagerMidiOut()) << "The port isn't' opened for" << m_key.c_str();
    }
    // Releases the client, and with it the port that close() leaves in place.
    m_seq.reset();
    if (m_encoder)
        snd_midi_event_free(m_encoder);
}

void midiOutDevice::open()
{
    if (m_open) {
        qCWarning(lcDeviceManagerMidiOut()) << "The port is already opened for" << m_key.c_str();
        return;
    }
    // The destination reads from this port, hence the read capabilities on an output device.
    const int port = m_seq->createPort(
        m_key, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SYNC_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION, -1);
    if (port >= 0)
        m_ownPort = port;
    // The port number is needed for the subscription, so creation is tested first; a failure of
    // either leaves the device closed, and sends do nothing.
    if (port < 0 || m_seq->subscribe(m_ownClient, m_ownPort, m_destClient, m_destPort, -1) < 0) {
        qCWarning(lcDeviceManagerMidiOut())
            << "Couldn't allocate space for port subscription for" << m_key.c_str();
        return;
    }
    m_open = true;
}

void midiOutDevice::send(const veyMidiMessage& message)
{
    if (m_open)
        sendEvent(message);
}

void midiOutDevice::sendEvent(const veyMidiMessage& message)
{
    if (!m_encoder || message.bytes.empty())
        return;
    const size_t length = message.bytes.size();
    // The encoder must hold a whole message. A SysEx of 300 bytes grows it from 256 to 300, and
    // the new size is kept for later messages.
    if (length > m_encoderSize) {
        const int err = snd_midi_event_resize_buffer(m_encoder, length);
        if (err < 0)
            qCWarning(lcDeviceManagerMidi())
                << "Couldn't resize MIDI event parser size from" << quint64(m_encoderSize) << "to"
                << quint64(length) << "because:" << snd_strerror(err);
        else
            m_encoderSize = length;
    }
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // Clears what an earlier incomplete message may have left in the encoder, which would
    // otherwise mix with this one.
    snd_midi_event_reset_encode(m_encoder);
    const long encoded = snd_midi_event_encode(m_encoder, message.bytes.data(), long(length), &event);
    // Exactly one complete event must come out. 90 3C 64 80 3C 00 stops after 3 of 6 bytes, and 90
    // 3C is taken in full but yields no event; both are dropped.
    if (encoded < long(length) || event.type == SND_SEQ_EVENT_NONE) {
        qCWarning(lcDeviceManagerMidiOut())
            << "Couldn't parse outgoing MIDI message:" << message.toHexString().c_str()
            << "(number of encoded bytes is" << encoded << ")";
        return;
    }
    // The event goes from the own port to its subscribers, which is how it reaches the destination
    // set up in open(), and bypasses any queue.
    snd_seq_ev_set_source(&event, m_ownPort);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    const int result = m_seq->outputDirect(&event);
    if (result < 0)
        qCWarning(lcDeviceManagerMidiOut()) << "Couldn't send MIDI message:" << message.toHexString().c_str()
                                            << "for" << m_key.c_str() << "because:" << snd_strerror(result);
    else if (size_t(result) < length)
        qCWarning(lcDeviceManagerMidiOut())
            << "Tried sending" << quint64(length) << "bytes, but only" << result << "bytes were send!";
}
