#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

class X7VoiceUser;

// One voice of the instance's pool: a shared header that the pool and the stealing rules read,
// followed by room the owning unit lays its own per-note data over (re-initialised per note).
class X7Voice
{
public:
    static constexpr std::size_t BlockSize = 2048;
    static constexpr float FreshScore = 999999.9f;

    enum State : int32_t
    {
        Killed = 0,
        Released = 1,
        Sustained = 2,
        Sostenuto = 3,
        Held = 4
    };

    virtual ~X7Voice() = default;
    virtual float reportValue1() const { return report1; }
    virtual float reportValue2() const { return report2; }

    int32_t note = 0;
    int32_t state = Killed;
    float stealScore = 0.0f;
    float priority = 0.0f;
    int32_t group = 0;
    X7Voice* nextOfUser = nullptr;
    X7Voice* nextInPatch = nullptr;
    X7VoiceUser* owner = nullptr;
    int32_t poolIndex = 0;
    float report1 = 0.0f;
    float report2 = 0.0f;

    static constexpr std::size_t HeaderSize = 80;
    static constexpr std::size_t UnitBytes = BlockSize - HeaderSize;

    // The unit's view of its part of the block; T must be trivially destructible because the
    // block is reused for the next note without running any destructor.
    template <class T> T* unitData()
    {
        static_assert(sizeof(T) <= UnitBytes, "voice data does not fit the pool's block");
        static_assert(std::is_trivially_destructible<T>::value, "voice data is never destroyed");
        return reinterpret_cast<T*>(m_unit);
    }

private:
    alignas(16) unsigned char m_unit[UnitBytes];
};

static_assert(sizeof(X7Voice) <= X7Voice::BlockSize, "voice header grew past its block");

// The voice pool limits of an instance (the maximum set by MaxPolyphony, the count the CPU
// guard allows, the limit in force) and the pool itself: every voice is made once, when the
// instance is built, so that taking and giving back a voice never allocates.
struct X7VoiceManager
{
    static constexpr int Voices = 1024;
    int maximum = Voices;
    int cpuAllowed = Voices;
    int currentLimit = Voices;
    int activeCount = 0;

    struct Slot
    {
        X7Voice* voice = nullptr;
        X7VoiceUser* owner = nullptr;
        Slot* next = nullptr;
        Slot* prev = nullptr;
    };

    X7VoiceManager();
    ~X7VoiceManager();
    X7VoiceManager(const X7VoiceManager&) = delete;
    X7VoiceManager& operator=(const X7VoiceManager&) = delete;

    // Never below one, so a note always finds a voice.
    int capacity() const;
    int usedCount() const { return activeCount; }
    X7Voice* voice(int index) { return m_slots[index].voice; }
    Slot* usedHead() const { return m_usedHead; }

private:
    friend class X7VoiceUser;
    Slot m_slots[Voices];
    Slot* m_freeHead = nullptr;
    Slot* m_usedHead = nullptr;
    std::unique_ptr<unsigned char[]> m_storage;
};

// What a unit sees of its patch's voice bookkeeping.
// The limits are set by the patch's parameters on either side and the count is read by the
// control side, while the render side allocates; the voice list is the render side's own.
struct X7PatchVoices
{
    static constexpr int Groups = 8;
    X7VoiceManager* pool = nullptr;
    std::atomic<int32_t> priorityOffset{0};
    std::atomic<int32_t> activeCount{0};
    std::atomic<int32_t> voiceLimit{0}; // 0 = none
    X7Voice* activeHead = nullptr;
    std::atomic<int32_t> groupLimits[Groups] = {{1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}};
};

// The mixin through which a unit takes voices from the shared pool and gives them back. Any
// unit may steal another's voice, so all bookkeeping goes through these virtuals.
class X7VoiceUser
{
public:
    X7VoiceUser() = default;
    virtual ~X7VoiceUser();
    X7VoiceUser(const X7VoiceUser&) = delete;
    X7VoiceUser& operator=(const X7VoiceUser&) = delete;

    virtual void detachVoice(X7Voice* voice);
    virtual void releaseVoice(X7Voice* voice, float* outValues);
    virtual void attachToPatch(X7PatchVoices* patch);
    virtual void releaseAllVoices();
    virtual X7Voice* allocateVoice(int32_t group, float* outStolenValues);
    virtual void returnVoice(X7Voice* voice);
    virtual void setMaxPoly(int32_t n) { maxPoly = n; }
    virtual void setPriority(int32_t p) { priority = p; }

    X7PatchVoices* patch = nullptr;
    X7VoiceManager* pool = nullptr;
    X7Voice* voices = nullptr;
    int32_t voiceCount = 0;
    int32_t maxPoly = 0;
    int32_t priority = 0;

protected:
    // Takes the voice out of this unit's list; false when it was not there.
    bool unlinkFromUser(X7Voice* voice);
    void unlinkFromPatch(X7Voice* voice);
};
