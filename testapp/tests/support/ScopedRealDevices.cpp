#include "ScopedRealDevices.h"

#include "Interlock.h"
#include "MidiAndAudio/Audio/JuceAudioDevice.h"
#include "MidiAndAudio/Midi/Juce/MidiDeviceAccess.h"

namespace qm25ta {

ScopedRealDevices::ScopedRealDevices()
{
    QF::SetMidiDeviceAccess(QF::CreateJuceMidiDeviceAccess());
    QF::SetAudioIODeviceTypeFactory(
        [](const QF::String&) -> QF::AudioIODeviceType* { return new QF::JuceAudioIODeviceType; });
}

ScopedRealDevices::~ScopedRealDevices()
{
    InstallStandInDevices();
}

} // namespace qm25ta
