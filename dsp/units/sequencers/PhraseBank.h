#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// One event of a phrase, 44 bytes with its time in beats at byte 40: a note start (0x10), a
// note-off (0x80), a controller (0xB0) or a pitch bend (0x30).
struct PhraseEvent
{
    uint8_t bytes[44];
    float time() const;
};
static_assert(sizeof(PhraseEvent) == 44, "phrase event layout");

// A phrase as the audio thread plays it: the events and the loop length. The stored file is
// kept beside it, exactly as it was given.
struct PhraseList
{
    std::vector<PhraseEvent> events;
    float loopLength = 4.0f;
    std::vector<uint8_t> file;
};

// Converts a Standard MIDI file image into a phrase; notesOnly keeps note-ons and note-offs
// alone. An unreadable file gives an empty list with a one-bar loop.
void buildPhraseList(const uint8_t* file, int size, bool notesOnly, double barBeats, PhraseList& out);

// Twelve phrases replaced on the control side while the audio thread plays them: a new list
// is published whole and the old one is freed only once the audio thread has begun a block
// after the change, so that no block ever reads freed memory.
class PhraseBank
{
public:
    static constexpr int Count = 12;
    static constexpr int NameSize = 128;
    static constexpr int MaxName = 125;

    PhraseBank();
    ~PhraseBank();
    PhraseBank(const PhraseBank&) = delete;
    PhraseBank& operator=(const PhraseBank&) = delete;

    // Control side.
    void setFile(int index, const uint8_t* data, int size, bool notesOnly, double barBeats);
    bool setName(int index, const uint8_t* data, int size);
    const void* file(int index, int& size) const;
    const char* name(int index) const { return m_names[index]; }
    // The bank as a unit's chunks: the files under ids first .. first + 11, their names under
    // the twelve after them.
    static bool holdsChunk(uint32_t id, uint32_t first) { return id >= first && id < first + 2 * Count; }
    bool setChunk(uint32_t id, uint32_t first, const void* data, int size, bool notesOnly, double barBeats);
    // Null with size 0 for an id outside the bank.
    const void* chunk(uint32_t id, uint32_t first, int& size) const;

    // Audio side: called at the start of each block.
    void blockStarted()
    {
        m_seen.store(m_generation.load(std::memory_order_acquire), std::memory_order_release);
    }
    const PhraseList* list(int index) const { return m_lists[index].load(std::memory_order_acquire); }

private:
    void collect();

    std::atomic<const PhraseList*> m_lists[Count];
    struct Retired
    {
        const PhraseList* list;
        uint32_t generation;
    };
    std::vector<Retired> m_retired;
    std::atomic<uint32_t> m_generation{0};
    std::atomic<uint32_t> m_seen{0};
    char m_names[Count][NameSize] = {};
};
