/*
 * Builds the list of audio devices by opening each candidate PCM to probe it, and keeps those that
 * open. scanDevices() first takes the PCM named in the environment, then walks the cards through
 * AlsaCards, once for playback and once for capture. known() keeps a later scan from adding a
 * device again, and defaultDevice() reads back the flags the scan sets. A hot-plug notice triggers
 * a scan only while the list is empty.
 */
#include "engine/host/ALSADeviceEnumerator.h"

#include "engine/host/ALSADevice.h"
#include "engine/host/AlsaCards.h"
#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <alsa/asoundlib.h>

namespace {
const char* const kScan = "virtual void ALSADeviceEnumerator::scanDevices()";
}

ALSADeviceEnumerator::ALSADeviceEnumerator() = default;

ALSADeviceEnumerator::~ALSADeviceEnumerator() = default;

// The first flagged device in list order wins, and the cast passes over anything that isn't an
// audio device. The pointer is borrowed from m_devices, so a caller that keeps it needs its own
// reference. Null when none is flagged.
veyDevice* ALSADeviceEnumerator::defaultDevice(veyDevice::Type type) const
{
    for (const vey::refptr<veyDevice>& d : m_devices) {
        auto* audio = dynamic_cast<veyAudioDevice*>(d.get());
        if (audio && audio->isDefaultDevice() && d->type() == type)
            return d.get();
    }
    return nullptr;
}

// The direction counts too, since a card's playback and capture sides share one string such as
// "hw:0".
bool ALSADeviceEnumerator::known(const std::string& deviceString, veyDevice::Type type) const
{
    for (const vey::refptr<veyDevice>& d : m_devices) {
        if (d->deviceString() == deviceString && d->type() == type)
            return true;
    }
    return false;
}

void ALSADeviceEnumerator::scanDevices()
{
    AlsaCards& cards = AlsaCards::instance();
    bool outputChosen = false;
    bool inputChosen = false;
    bool added = false;

    // A machine without a sound card can still be given one more PCM to play through.
    const QByteArray extra = qgetenv("QM25_EXTRA_PCM");
    if (!extra.isEmpty() && !known(extra.toStdString(), veyDevice::AudioOut)) {
        vey::refptr<ALSADevice> device =
            vey::makeRefcounted<ALSAOutDevice>(extra.toStdString(), extra.toStdString());
        if (device->open()) {
            if (!defaultDevice(veyDevice::AudioOut)) {
                device->setIsDefaultDevice(true);
                outputChosen = true;
            }
            m_devices.push_back(device);
            added = true;
        } else {
            qCCritical(lcDeviceManagerAlsa()) << kScan << "    Device initialization error.";
        }
    }
    // Where that PCM also records (a sound server's stream), its capture side is offered beside
    // it under the same name, as a card's is: the mix recorder takes the device's inputs. ALSA's
    // "null" has no clock, so its reads would never wait: it is left out.
    if (!extra.isEmpty() && !known(extra.toStdString(), veyDevice::AudioIn)) {
        vey::refptr<ALSADevice> device =
            vey::makeRefcounted<ALSAInDevice>(extra.toStdString(), extra.toStdString());
        // open() must come first: without it there is no handle to ask for a type. A PCM that
        // can't record is passed over without an error line from the scan.
        if (device->open() && snd_pcm_type(device->pcm()) != SND_PCM_TYPE_NULL) {
            if (!defaultDevice(veyDevice::AudioIn)) {
                device->setIsDefaultDevice(true);
                inputChosen = true;
            }
            m_devices.push_back(device);
            added = true;
        }
    }

    // -1 asks for the first card. With no cards the block is skipped and m_lastError keeps its
    // earlier value.
    int card = -1;
    if (cards.nextCard(&card) >= 0 && card >= 0) {
        qCInfo(lcDeviceManagerAlsa()) << kScan << "Query devices...";
        m_lastError = 0;
        // The marked flags limit how many card devices are made default, while the chosen flags
        // decide the notifications at the end. An extra PCM just made the default output keeps
        // that place.
        bool outputMarked = outputChosen;
        bool inputMarked = false;
        const snd_pcm_stream_t streams[] = {SND_PCM_STREAM_PLAYBACK, SND_PCM_STREAM_CAPTURE};
        for (int s = 0; s < 2; ++s) {
            const snd_pcm_stream_t stream = streams[s];
            const veyDevice::Type type =
                stream == SND_PCM_STREAM_PLAYBACK ? veyDevice::AudioOut : veyDevice::AudioIn;
            qCInfo(lcDeviceManagerAlsa())
                << kScan << "  === Stream type: " << snd_pcm_stream_name(stream) << " === ";
            while (card >= 0 && m_lastError == 0) {
                const std::string cardName = "hw:" + std::to_string(card);
                qCInfo(lcDeviceManagerAlsa()) << kScan << "  Query card " << cardName.c_str() << "...";
                if (known(cardName, type)) {
                    qCInfo(lcDeviceManagerAlsa()) << kScan << "Already queried device";
                    break;
                }
                // After a successful open, both ways out of this card close the control, since
                // AlsaCards holds one handle at a time. A failure here leaves nothing to close and
                // ends the walk.
                m_lastError = cards.openControl(cardName);
                if (m_lastError < 0) {
                    qCWarning(lcDeviceManagerAlsa())
                        << kScan << "Failed to snd_ctl_open:" << card << snd_strerror(m_lastError);
                    break;
                }
                qCInfo(lcDeviceManagerAlsa()) << kScan << "  Get card info for " << cardName.c_str() << "...";
                m_lastError = cards.cardInfo();
                if (m_lastError < 0) {
                    qCWarning(lcDeviceManagerAlsa())
                        << kScan << "Failed to snd_ctl_card_info:" << card << snd_strerror(m_lastError);
                    cards.closeControl();
                    break;
                }
                // -1 asks for the first PCM device. A card with devices 0 and 3 yields 0, 3 and
                // then -1, which ends the loop with m_lastError still 0.
                int pcmDevice = -1;
                while (m_lastError == 0) {
                    m_lastError = cards.nextPcmDevice(&pcmDevice);
                    if (m_lastError < 0 || pcmDevice < 0)
                        break;
                    qCInfo(lcDeviceManagerAlsa()) << kScan << "    Query device " << pcmDevice << "...";
                    std::string pcmName;
                    // An error is normal here, as for a playback-only device during the capture
                    // pass. It isn't stored in m_lastError, so the loop moves on to the next
                    // device.
                    if (cards.pcmInfo(pcmDevice, stream, &pcmName) < 0)
                        continue;
                    const std::string deviceString = "hw:" + std::to_string(card);
                    qCInfo(lcDeviceManagerAlsa()) << kScan << "    Device name " << deviceString.c_str();
                    vey::refptr<ALSADevice> device;
                    if (type == veyDevice::AudioOut)
                        device = vey::makeRefcounted<ALSAOutDevice>(pcmName, deviceString);
                    else
                        device = vey::makeRefcounted<ALSAInDevice>(pcmName, deviceString);
                    if (device->open()) {
                        m_devices.push_back(device);
                        // A reference, so setting marked updates the flag of the direction being
                        // scanned.
                        bool& marked = type == veyDevice::AudioOut ? outputMarked : inputMarked;
                        if (!marked) {
                            marked = true;
                            device->setIsDefaultDevice(true);
                            (type == veyDevice::AudioOut ? outputChosen : inputChosen) = true;
                        }
                        added = true;
                    } else {
                        qCCritical(lcDeviceManagerAlsa()) << kScan << "    Device initialization error.";
                        if (device->hadException())
                            quitAndLaunchUsbMutexSwitch();
                    }
                }
                cards.closeControl();
                if (m_lastError < 0 || cards.nextCard(&card) < 0 || card < 0 || m_lastError != 0)
                    break;
            }
            // Back to the first card for the capture pass. A control error still in m_lastError
            // ends the scan here.
            card = -1;
            if (cards.nextCard(&card) < 0 || card < 0 || m_lastError != 0)
                break;
        }
    }
    // Sent after the walk, so an observer that asks for devices() or defaultDevice() sees the
    // whole result.
    if (outputChosen)
        notifyObservers(DefaultOutputDeviceChanged);
    if (inputChosen)
        notifyObservers(DefaultInputDeviceChanged);
    if (added)
        notifyObservers(AudioDeviceListChanged);
}

void ALSADeviceEnumerator::notifyDeviceChanged(NotificationType type, const QString& path)
{
    if (type != NOTIFY_AUDIO_DEVICE_ADDED || m_hotPlugIgnored)
        return;
    qCCritical(lcDeviceManagerAlsa()) << "virtual void ALSADeviceEnumerator::notifyDeviceChanged("
                                         "veyDeviceHotPluggerObserver::NotificationType, const QString&)"
                                      << "NOTIFY_AUDIO_DEVICE_ADDED: PATH:" << path;
    if (m_devices.empty())
        scanDevices();
}

void ALSADeviceEnumerator::quitAndLaunchUsbMutexSwitch()
{
    qCInfo(lcDeviceManagerAlsa()) << "void ALSADeviceEnumerator::quitAndLaunchUsbMutexSwitch()";
    QCoreApplication::exit(7);
    // exit() does nothing while no event loop runs, as when a scan comes before exec(). The timer
    // asks again once a loop handles it, and repeats every 100 ms until the loop ends. With this
    // as its context, it stops if the enumerator is destroyed.
    QTimer::singleShot(100, Qt::PreciseTimer, this, &ALSADeviceEnumerator::quitAndLaunchUsbMutexSwitch);
}
