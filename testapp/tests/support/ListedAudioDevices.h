#pragma once

// An ALSA layer that lists the given device names, for input and output
// alike, and opens none of them.

#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"

#include <string>
#include <vector>

namespace qm25ta {

class ListedAudioDevices : public QF::AudioIODeviceType
{
public:
    explicit ListedAudioDevices(std::vector<std::string> names)
        : QF::AudioIODeviceType(QF::String("ALSA")), mNames(std::move(names))
    {
    }
    void ScanForDevices() override {}
    QF::StringArrayT GetDeviceNames(bool) override
    {
        QF::StringArrayT names;
        for (const std::string& name : mNames)
            names.Add(QF::String(name.c_str()));
        return names;
    }
    int GetDefaultDeviceIndex(bool) override { return 0; }
    int GetIndexOfDevice(QF::AudioIODevice*, bool) override { return 0; }
    bool HasSeparateInputsAndOutputs() override { return false; }
    QF::AudioIODevice* CreateDevice(const QF::String&, const QF::String&) override { return nullptr; }

    // Installs a factory whose ALSA layer lists the names (no other layer).
    static void Install(const std::vector<std::string>& names)
    {
        QF::SetAudioIODeviceTypeFactory([names](const QF::String& type) -> QF::AudioIODeviceType* {
            return type == QF::String("ALSA") ? new ListedAudioDevices(names) : nullptr;
        });
    }

private:
    std::vector<std::string> mNames;
};

} // namespace qm25ta
