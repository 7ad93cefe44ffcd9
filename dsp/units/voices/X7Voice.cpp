/*
 * Hands out voices from one fixed block of storage and takes them back, stealing when a limit is
 * reached. A slot sits in the pool's free or used list, while a voice in use is also chained into
 * its unit's list and, if the unit has a patch, the patch's list. allocateVoice() takes a slot and
 * links it; returnVoice() undoes the pool and patch side once the voice is out of the unit's list.
 * The lists carry no lock.
 */
#include "dsp/units/voices/X7Voice.h"

#include <algorithm>

// The 16 spare bytes let the first voice move up to a 16-byte boundary: an address ending in 8
// moves by 8, an aligned one by 0. BlockSize is a multiple of 16, so the following voices stay
// aligned.
X7VoiceManager::X7VoiceManager() : m_storage(new unsigned char[Voices * X7Voice::BlockSize + 16])
{
    auto base = reinterpret_cast<std::uintptr_t>(m_storage.get());
    unsigned char* aligned = m_storage.get() + ((16 - (base & 15)) & 15);
    for (int i = 0; i < Voices; ++i) {
        auto* v = new (aligned + std::size_t(i) * X7Voice::BlockSize) X7Voice;
        v->poolIndex = i;
        m_slots[i].voice = v;
        m_slots[i].next = i + 1 < Voices ? &m_slots[i + 1] : nullptr;
    }
    m_freeHead = &m_slots[0];
}

// The voices were built by placement new, so their destructors are called by hand before m_storage
// frees the bytes.
X7VoiceManager::~X7VoiceManager()
{
    for (auto& s : m_slots)
        s.voice->~X7Voice();
}

int X7VoiceManager::capacity() const
{
    return std::max(1, std::min(currentLimit, int(Voices)));
}

// A patch or pool that is still set must exist here, as returnVoice() writes to both.
X7VoiceUser::~X7VoiceUser()
{
    // Not virtual dispatch here: the derived part is gone, only the pool bookkeeping remains.
    while (voices) {
        X7Voice* v = voices;
        voices = v->nextOfUser;
        X7VoiceUser::returnVoice(v);
    }
}

bool X7VoiceUser::unlinkFromUser(X7Voice* voice)
{
    for (X7Voice** p = &voices; *p; p = &(*p)->nextOfUser) {
        if (*p == voice) {
            *p = voice->nextOfUser;
            voice->nextOfUser = nullptr;
            return true;
        }
    }
    return false;
}

void X7VoiceUser::unlinkFromPatch(X7Voice* voice)
{
    if (!patch)
        return;
    for (X7Voice** p = &patch->activeHead; *p; p = &(*p)->nextInPatch) {
        if (*p == voice) {
            *p = voice->nextInPatch;
            voice->nextInPatch = nullptr;
            --patch->activeCount;
            return;
        }
    }
}

// For a voice that changes owner: the slot stays in the used list and the pool's count does not
// move.
void X7VoiceUser::detachVoice(X7Voice* voice)
{
    if (!unlinkFromUser(voice))
        return;
    unlinkFromPatch(voice);
    --voiceCount;
}

void X7VoiceUser::releaseVoice(X7Voice* voice, float* outValues)
{
    if (outValues) {
        outValues[0] = voice->reportValue1();
        outValues[1] = voice->reportValue2();
    }
    if (unlinkFromUser(voice))
        returnVoice(voice);
}

// Forgets the current list without giving voices back, so they must be released first.
void X7VoiceUser::attachToPatch(X7PatchVoices* p)
{
    patch = p;
    pool = p ? p->pool : nullptr;
    voices = nullptr;
    voiceCount = 0;
}

void X7VoiceUser::releaseAllVoices()
{
    while (voices) {
        X7Voice* v = voices;
        voices = v->nextOfUser;
        v->nextOfUser = nullptr;
        returnVoice(v);
    }
}

// The voice must already be out of the unit's list. Its slot goes to the front of the free list
// and is the next one reused.
void X7VoiceUser::returnVoice(X7Voice* voice)
{
    unlinkFromPatch(voice);
    voice->owner = nullptr;
    if (pool) {
        X7VoiceManager::Slot& s = pool->m_slots[voice->poolIndex];
        s.owner = nullptr;
        if (s.prev)
            s.prev->next = s.next;
        else if (pool->m_usedHead == &s)
            pool->m_usedHead = s.next;
        if (s.next)
            s.next->prev = s.prev;
        s.prev = nullptr;
        s.next = pool->m_freeHead;
        pool->m_freeHead = &s;
        --pool->activeCount;
    }
    --voiceCount;
}

X7Voice* X7VoiceUser::allocateVoice(int32_t group, float* outStolenValues)
{
    if (!pool)
        return nullptr;

    // Counted ahead, so the new voice is part of the test: with maxPoly 4 and 4 held, 5 > 4 gives
    // one up. On equal scores a sounding voice further back, taken earlier, is preferred.
    ++voiceCount;
    if (maxPoly != 0 && voiceCount > maxPoly && voices) {
        X7Voice* victim = voices;
        for (X7Voice* v = voices->nextOfUser; v; v = v->nextOfUser)
            if (v->stealScore <= victim->stealScore && v->state > 0)
                victim = v;
        releaseVoice(victim, outStolenValues);
    }

    X7Voice* voice = nullptr;
    if (pool->activeCount < pool->capacity() && pool->m_freeHead) {
        X7VoiceManager::Slot* s = pool->m_freeHead;
        pool->m_freeHead = s->next;
        ++pool->activeCount;
        s->prev = nullptr;
        s->next = pool->m_usedHead;
        if (s->next)
            s->next->prev = s;
        pool->m_usedHead = s;
        s->owner = this;
        voice = s->voice;
    } else {
        X7VoiceManager::Slot* victim = pool->m_usedHead;
        for (X7VoiceManager::Slot* s = victim ? victim->next : nullptr; s; s = s->next)
            if (s->voice->stealScore < victim->voice->stealScore)
                victim = s;
        if (!victim) {
            --voiceCount;
            return nullptr;
        }
        // The old owner, which may be this unit, drops the voice from its lists and count before
        // the links are overwritten.
        if (victim->owner)
            victim->owner->detachVoice(victim->voice);
        victim->owner = this;
        voice = victim->voice;
    }
    voice->owner = this;
    voice->stealScore = X7Voice::FreshScore;
    voice->nextOfUser = voices;
    voices = voice;
    voice->state = X7Voice::Held;
    voice->nextInPatch = nullptr;

    if (patch) {
        if (group > 0 && group <= X7PatchVoices::Groups) {
            int limit = patch->groupLimits[group - 1];
            for (X7Voice* v = patch->activeHead; v;) {
                // releaseVoice() clears nextInPatch, so the next voice is read first. With a limit
                // of 2 the first scored voice of the group stays and those after it go, leaving
                // room for the new note; voices still at FreshScore are passed over.
                X7Voice* next = v->nextInPatch;
                if (v->group == group && v->stealScore < X7Voice::FreshScore) {
                    if (--limit <= 0 && v->owner)
                        v->owner->releaseVoice(v, nullptr);
                }
                v = next;
            }
        }
        ++patch->activeCount;
        if (patch->voiceLimit != 0 && patch->activeCount > patch->voiceLimit && patch->activeHead) {
            X7Voice* victim = patch->activeHead;
            float best = victim->stealScore;
            float bias = 1.0f;
            // The head competes with its bare score, the others with 1, 0.9, 0.81 and so on added,
            // so behind the head equal scores favour the voice further back.
            for (X7Voice* v = victim->nextInPatch; v; v = v->nextInPatch) {
                const float score = v->stealScore + bias;
                if (score <= best && v->state > 0) {
                    victim = v;
                    best = score;
                }
                bias *= 0.9f;
            }
            if (victim->owner)
                victim->owner->releaseVoice(victim, nullptr);
        }
        // Linked after both limits were applied, so neither loop can pick the new voice.
        voice->nextInPatch = patch->activeHead;
        patch->activeHead = voice;
        voice->priority = float(patch->priorityOffset + priority);
    } else {
        voice->priority = float(priority);
    }
    voice->group = group;
    return voice;
}
