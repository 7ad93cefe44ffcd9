/*
 * Passes the card and control queries on to alsa-lib, keeping one control handle between
 * openControl() and closeControl(). cardInfo(), nextPcmDevice() and pcmInfo() work on that handle,
 * so they need a successful openControl() first.
 */
#include "engine/host/AlsaCards.h"

#include <alsa/asoundlib.h>

namespace {
AlsaCards* s_instance = nullptr;
}

AlsaCards& AlsaCards::instance()
{
    static AlsaCards real;
    return s_instance ? *s_instance : real;
}

void AlsaCards::setInstance(AlsaCards* cards)
{
    // Borrowed, not owned: the object must outlive its use here.
    s_instance = cards;
}

int AlsaCards::nextCard(int* card)
{
    return snd_card_next(card);
}

int AlsaCards::openControl(const std::string& cardName)
{
    return snd_ctl_open(&m_ctl, cardName.c_str(), 0);
}

int AlsaCards::cardInfo()
{
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_malloc(&info);
    const int err = snd_ctl_card_info(m_ctl, info);
    snd_ctl_card_info_free(info);
    return err;
}

int AlsaCards::nextPcmDevice(int* device)
{
    return snd_ctl_pcm_next_device(m_ctl, device);
}

int AlsaCards::pcmInfo(int device, int stream, std::string* name)
{
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_malloc(&info);
    snd_pcm_info_set_device(info, unsigned(device));
    snd_pcm_info_set_subdevice(info, 0);
    snd_pcm_info_set_stream(info, snd_pcm_stream_t(stream));
    const int err = snd_ctl_pcm_info(m_ctl, info);
    // On an error the caller's string stays as it was.
    if (err >= 0 && name)
        *name = snd_pcm_info_get_name(info);
    snd_pcm_info_free(info);
    return err;
}

void AlsaCards::closeControl()
{
    if (m_ctl)
        snd_ctl_close(m_ctl);
    // Nulled so that a second close does nothing.
    m_ctl = nullptr;
}
