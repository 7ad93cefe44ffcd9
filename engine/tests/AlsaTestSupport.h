#pragma once

#include "host/AlsaPcm.h"

#include "host/AlsaCards.h"

#include <atomic>
#include <map>
#include <string>

// Swaps entries of the PCM table for the life of the object and puts the real ones back.
class PcmInjection
{
public:
    PcmInjection() : m_saved(alsaPcm()) { s_closes = 0; }
    ~PcmInjection() { alsaPcm() = m_saved; }

    static int busyOpen(snd_pcm_t**, const char*, snd_pcm_stream_t, int) { return -EBUSY; }
    static int failingHwParams(snd_pcm_t*, snd_pcm_hw_params_t*) { return -EINVAL; }
    static snd_pcm_sframes_t pipeWrite(snd_pcm_t*, const void*, snd_pcm_uframes_t) { return -EPIPE; }
    static int countingClose(snd_pcm_t* pcm)
    {
        ++s_closes;
        return snd_pcm_close(pcm);
    }
    static inline std::atomic<int> s_closes{0};

private:
    AlsaPcmFunctions m_saved;
};

// Cards that are not here: card number -> PCM device number -> name; both directions.
class FakeCards : public AlsaCards
{
public:
    int nextCard(int* card) override
    {
        auto it = cards.upper_bound(*card);
        *card = it == cards.end() ? -1 : it->first;
        return 0;
    }
    int openControl(const std::string& name) override
    {
        current = std::stoi(name.substr(3));
        return current == refusingCard ? -ENODEV : 0;
    }
    int cardInfo() override { return 0; }
    int nextPcmDevice(int* device) override
    {
        const auto& pcms = cards[current];
        auto it = pcms.upper_bound(*device);
        *device = it == pcms.end() ? -1 : it->first;
        return 0;
    }
    int pcmInfo(int device, int, std::string* name) override
    {
        *name = cards[current][device];
        return 0;
    }
    void closeControl() override {}

    std::map<int, std::map<int, std::string>> cards;
    int current = -1;
    int refusingCard = -1;
};

// Every hw name opens the null PCM instead.
inline int openAsNull(snd_pcm_t** pcm, const char*, snd_pcm_stream_t stream, int mode)
{
    return snd_pcm_open(pcm, "null", stream, mode);
}
