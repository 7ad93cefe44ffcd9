/*
 * Passes selected MIDI events to an installed callback, stamped with a running frame count.
 * process does nothing but advance that count, so events handled between two process calls carry
 * the same stamp.
 */
#include "dsp/units/instruments/MIDITracker.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"

MIDITracker::MIDITracker(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MIDITracker);
}

void MIDITracker::setEventCallback(EventCallback callback, void* user)
{
    // The user value first, so that the audio side never calls a new callback with an old user.
    m_callback.store(nullptr, std::memory_order_release);
    m_user.store(user, std::memory_order_release);
    m_callback.store(callback, std::memory_order_release);
}

void MIDITracker::process(float**, float**, int frames, int*, int)
{
    if (frames > 0)
        m_frames += uint32_t(frames);
}

bool MIDITracker::processMidi(const X7MidiEvent* event, int)
{
    switch (event->bytes[0]) {
    // The whole status byte is compared, so 0x91, a note on the second channel, is declined.
    case 0x10:
    case 0x60:
    case 0x80:
    case 0x90:
    case 0xB0:
    case 0xE0:
        break;
    default:
        return false;
    }
    EventCallback callback = m_callback.load(std::memory_order_acquire);
    if (!callback)
        return false;
    // The unsigned count wraps cleanly; past 2147483647 the callback sees it as negative.
    callback(m_user.load(std::memory_order_acquire), event, int32_t(m_frames));
    return true;
}
