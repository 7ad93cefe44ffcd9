#pragma once

#include <string>

// The card and control calls of the device scan, behind an interface so that tests can
// offer cards this machine does not have. The default answers from alsa-lib.
class AlsaCards
{
public:
    virtual ~AlsaCards() = default;
    // snd_card_next: 0 and the next card number (-1 after the last), or a negative error.
    virtual int nextCard(int* card);
    // snd_ctl_open and snd_ctl_card_info on the card named "hw:N"; 0 or a negative error.
    virtual int openControl(const std::string& cardName);
    virtual int cardInfo();
    // snd_ctl_pcm_next_device: 0 and the next device number (-1 after the last).
    virtual int nextPcmDevice(int* device);
    // snd_ctl_pcm_info for device, subdevice 0 and the direction; the PCM's name on success.
    virtual int pcmInfo(int device, int stream, std::string* name);
    virtual void closeControl();

    static AlsaCards& instance();
    // Null puts the alsa-lib answers back.
    static void setInstance(AlsaCards* cards);

private:
    struct _snd_ctl* m_ctl = nullptr;
};
