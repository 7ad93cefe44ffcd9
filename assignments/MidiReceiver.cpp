/*
 * Records SysEx replies under a mutex and wakes the threads waiting for them. A caller notes
 * replies(), sends its request, passes that count to waitForReply() and then reads lastReply().
 */
#include "assignments/MidiReceiver.h"

#include <chrono>

MidiReceiver::~MidiReceiver() = default;

void MidiReceiver::processMidi(veyDevice* device, int count, const veyMidiMessage* messages)
{
    if (count < 1 || !messages)
        return;
    bool recorded = false;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        for (int i = 0; i < count; ++i) {
            const veyMidiMessage& message = messages[i];
            if (!message.isSysEx())
                continue;
            // These fields change together under the lock, so lastReply() cannot mix two replies.
            m_device = device;
            m_bytes = message.bytes;
            m_timeStamp = message.timeStamp;
            ++m_replies;
            recorded = true;
        }
    }
    if (recorded)
        m_condition.notify_all();
}

MidiReceiver::Reply MidiReceiver::lastReply() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return Reply{m_device, m_bytes, m_timeStamp};
}

unsigned long long MidiReceiver::replies() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_replies;
}

bool MidiReceiver::waitForReply(int milliseconds, unsigned long long sequence)
{
    // Waits on the data mutex, so a reply between the check and the wait is not missed.
    std::unique_lock<std::mutex> lock(m_dataMutex);
    // With sequence 4, a fifth reply ends the wait even if it came before this call; a spurious
    // wake-up does not.
    return m_condition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [this, sequence] { return m_replies > sequence; });
}
