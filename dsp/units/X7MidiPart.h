#pragma once

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>

class X7Patch;
struct X7PartSlot;

// The record units hand each other through midiEvent. Byte 0 is a MIDI status byte (0x80 and
// up, data bytes follow) or one of the engine's own kinds below 0x80. Senders pass records as
// short as their kind; receivers read only the bytes the kind defines.
struct X7MidiEvent
{
    static constexpr int MaxSize = 128;
    uint8_t bytes[MaxSize];
};

inline const X7MidiEvent* x7Event(const void* bytes)
{
    return static_cast<const X7MidiEvent*>(bytes);
}

// Kinds of the records a pattern sequencer queues for itself and the records it sends.
namespace PartEvent {
constexpr uint8_t kEventCancelled = 0x00;
constexpr uint8_t kEventSliceTrigger = 0x10; // 44 bytes, due at 32, tag at 36
constexpr int kSliceTriggerBytes = 44;
constexpr uint8_t kEventSlicePitch = 0x30;   // 20 bytes, due at 12, tag at 16
constexpr uint8_t kEventNoteStart = 0x60;    // 48 bytes, never queued
constexpr uint8_t kEventQueueControl = 0x70; // command, argument; never queued
constexpr uint8_t kEventDelayedMidi = 0x80;  // 16 bytes, MIDI at 1..3, due at 8, tag at 12
constexpr uint8_t kEventTimedPrivate = 0xA0; // 24 bytes, due at 4, tag at 8
} // namespace PartEvent

// Four-character chunk ids the parts and the patch exchange.
constexpr uint32_t x7Tag(const char (&t)[5])
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

// The held keys of a part, in the order pressed.
class HeldNotes
{
public:
    virtual ~HeldNotes() = default;
    void add(int note);
    void remove(int note);
    virtual void clear();
    bool holds(int note) const;

    int32_t changeCount = 0;
    int32_t count = 0;
    uint8_t notes[128] = {};
};

// Base of every patch-engine unit that takes or makes MIDI: it routes MIDI down the part tree
// and renders its subtree through the patch.
class X7MidiPart : public wzDSP
{
public:
    // Finds the patch through the parent ('X7pp') and the patch's solo flag (chunk 136).
    X7MidiPart(vey::INode* parent, wzStreamInfo* streamInfo);

    // 'X7pc' gives the part its element of the patch's part table.
    bool setChunk(uint32_t id, const void* data, int size) override;
    // Routes the record to the direct children that take MIDI; 0 until the part knows its
    // element, else 1.
    virtual int midiEvent(const uint8_t* event);
    bool processMidi(const X7MidiEvent* event, int) override { return midiEvent(event->bytes) != 0; }
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void processChildren(float** buffers, int frames, int* flags, int offset);
    // Into the children of a muted chain: unmuted MIDI children get it, muted chains are
    // walked in turn; solo does not apply.
    static void forwardIntoBypassedPart(const X7PartSlot* element, const uint8_t* event);

    X7Patch* patch() const { return m_patch; }
    const X7PartSlot* ownEntry() const { return m_ownEntry.load(std::memory_order_acquire); }

protected:
    X7Patch* m_patch = nullptr;
    std::atomic<const X7PartSlot*> m_ownEntry{nullptr};
    const uint8_t* m_soloActive = nullptr;
};

// Base of the pattern sequencers: a MIDI part with a fixed ring of timed events that it
// dispatches at their sample offsets inside the block, rendering its children in between.
class X7MidiPartArp : public X7MidiPart
{
public:
    static constexpr int QueueSize = 512;
    static constexpr int SlotSize = 128;

    X7MidiPartArp(vey::INode* parent, wzStreamInfo* streamInfo);

    // Queues 0x10, 0x30, 0x80 and 0xA0, runs 0x70, routes anything else.
    int midiEvent(const uint8_t* event) override;
    void queueEvent(const uint8_t* event);
    int scheduleEvents(const uint8_t* control);
    int emitEvent(const uint8_t* control) { return scheduleEvents(control); }
    // Takes the head event off the queue and hands it on.
    virtual void dispatchDueEvent(int offset);
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // Reports queue overflows off the audio thread.
    void forwardToObserver() override;

    int numEvents() const { return m_numEvents; }
    int readIndex() const { return m_readIndex; }
    int32_t lastTriggerTime() const { return m_lastTriggerTime; }
    // The i-th queued event in due order (0 is the head).
    const uint8_t* slot(int i) const { return m_queue[m_order[(m_readIndex + i) % QueueSize]]; }
    // Due time of a queued record by its kind.
    static int32_t dueTime(const uint8_t* slot);

protected:
    void incrementAndLimitNumEvents();
    uint8_t* slotAt(int i) { return m_queue[m_order[(m_readIndex + i) % QueueSize]]; }
    void emptyQueue();
    // Takes the head event off the queue into out (SlotSize bytes) without handing it on;
    // false when the queue is empty.
    bool takeHeadEvent(uint8_t* out);

    // Events stay in their storage slot; the ring of slot numbers keeps them in due order, so
    // that a sorted insertion moves two-byte numbers rather than whole events.
    uint8_t m_queue[QueueSize][SlotSize];
    uint16_t m_order[QueueSize];
    uint16_t m_free[QueueSize];
    int32_t m_freeCount = 0;
    int32_t m_readIndex = 0;
    int32_t m_numEvents = 0;
    int32_t m_lastTriggerTime = -1;
    uint8_t m_spare = 0;
    std::atomic<int> m_overflows{0};
};
