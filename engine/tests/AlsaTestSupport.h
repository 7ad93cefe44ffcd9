#pragma once

#include "engine/host/AlsaPcm.h"

#include "engine/host/AlsaCards.h"
#include "engine/tests/CollectorWait.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Swaps entries of the PCM table for the life of the object and puts the real ones back. Devices
// released before a swap close their handles on the collector thread through the table: each swap
// waits until they are gone.
class PcmInjection
{
public:
    PcmInjection() : m_saved((decktest::waitUntilCollectorIdle(), alsaPcm()))
    {
        std::lock_guard<std::mutex> lock(s_handlesMutex);
        s_handles.clear();
    }
    ~PcmInjection()
    {
        decktest::waitUntilCollectorIdle();
        alsaPcm() = m_saved;
    }

    static int busyOpen(snd_pcm_t**, const char*, snd_pcm_stream_t, int) { return -EBUSY; }
    static int failingHwParams(snd_pcm_t*, snd_pcm_hw_params_t*) { return -EINVAL; }
    static snd_pcm_sframes_t pipeWrite(snd_pcm_t*, const void*, snd_pcm_uframes_t) { return -EPIPE; }
    // Handles are tracked one by one: devices of earlier tests still close theirs on the
    // collector thread, and those must not count.
    static int countingOpen(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode)
    {
        const int err = snd_pcm_open(pcm, name, stream, mode);
        if (err >= 0) {
            std::lock_guard<std::mutex> lock(s_handlesMutex);
            s_handles.insert(*pcm);
        }
        return err;
    }
    static int countingClose(snd_pcm_t* pcm)
    {
        {
            std::lock_guard<std::mutex> lock(s_handlesMutex);
            s_handles.erase(pcm);
        }
        return snd_pcm_close(pcm);
    }
    // Handles opened since the injection and not yet closed.
    static int heldHandles()
    {
        std::lock_guard<std::mutex> lock(s_handlesMutex);
        return int(s_handles.size());
    }
    static inline std::mutex s_handlesMutex;
    static inline std::set<snd_pcm_t*> s_handles;
    static void countHandles()
    {
        alsaPcm().open = &countingOpen;
        alsaPcm().close = &countingClose;
    }

    // Grants two thirds of the period asked for, as a sound server's plugin does, and records
    // each period asked for.
    static int stingyHwParams(snd_pcm_t* pcm, snd_pcm_hw_params_t* params)
    {
        snd_pcm_uframes_t period = 0;
        int dir = 0;
        unsigned rate = 0;
        unsigned channels = 0;
        if (snd_pcm_hw_params_get_period_size(params, &period, &dir) < 0 ||
            snd_pcm_hw_params_get_rate(params, &rate, &dir) < 0 ||
            snd_pcm_hw_params_get_channels(params, &channels) < 0)
            return -EINVAL;
        s_askedPeriods.push_back(period);
        snd_pcm_hw_params_t* granted = nullptr;
        snd_pcm_hw_params_malloc(&granted);
        const snd_pcm_uframes_t smaller = period * 2 / 3;
        int err = snd_pcm_hw_params_any(pcm, granted);
        if (err >= 0)
            err = snd_pcm_hw_params_set_access(pcm, granted, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (err >= 0)
            err = snd_pcm_hw_params_set_format(pcm, granted, SND_PCM_FORMAT_S32_LE);
        if (err >= 0)
            err = snd_pcm_hw_params_set_rate(pcm, granted, rate, 0);
        if (err >= 0)
            err = snd_pcm_hw_params_set_channels(pcm, granted, channels);
        if (err >= 0)
            err = snd_pcm_hw_params_set_buffer_size(pcm, granted, smaller * 2);
        if (err >= 0)
            err = snd_pcm_hw_params_set_period_size(pcm, granted, smaller, 0);
        if (err >= 0)
            err = snd_pcm_hw_params(pcm, granted);
        if (err >= 0)
            snd_pcm_hw_params_copy(params, granted);
        snd_pcm_hw_params_free(granted);
        return err;
    }
    static inline std::vector<unsigned long> s_askedPeriods;

    // Grants the ring asked for, cut into three periods, as the sound server's plugin does.
    static int thirdsHwParams(snd_pcm_t* pcm, snd_pcm_hw_params_t* params)
    {
        snd_pcm_uframes_t ring = 0;
        unsigned rate = 0;
        unsigned channels = 0;
        int dir = 0;
        if (snd_pcm_hw_params_get_buffer_size(params, &ring) < 0 ||
            snd_pcm_hw_params_get_rate(params, &rate, &dir) < 0 ||
            snd_pcm_hw_params_get_channels(params, &channels) < 0)
            return -EINVAL;
        snd_pcm_hw_params_t* granted = nullptr;
        snd_pcm_hw_params_malloc(&granted);
        int err = snd_pcm_hw_params_any(pcm, granted);
        if (err >= 0)
            err = snd_pcm_hw_params_set_access(pcm, granted, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (err >= 0)
            err = snd_pcm_hw_params_set_format(pcm, granted, SND_PCM_FORMAT_S32_LE);
        if (err >= 0)
            err = snd_pcm_hw_params_set_rate(pcm, granted, rate, 0);
        if (err >= 0)
            err = snd_pcm_hw_params_set_channels(pcm, granted, channels);
        if (err >= 0)
            err = snd_pcm_hw_params_set_buffer_size(pcm, granted, ring / 3 * 3);
        if (err >= 0)
            err = snd_pcm_hw_params_set_period_size(pcm, granted, ring / 3, 0);
        if (err >= 0)
            err = snd_pcm_hw_params(pcm, granted);
        if (err >= 0)
            snd_pcm_hw_params_copy(params, granted);
        snd_pcm_hw_params_free(granted);
        return err;
    }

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
