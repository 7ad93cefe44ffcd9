/*
 * Swaps the process-wide MIDI access and audio device factory for the JUCE ones while an object
 * lives.
 */
#include "tests/support/ScopedRealDevices.h"

#include "tests/support/Interlock.h"
#include "QFFramework/MidiAndAudio/Audio/JuceAudioDevice.h"
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiDeviceAccess.h"

namespace qm25ta {

ScopedRealDevices::ScopedRealDevices()
{
    QF::SetMidiDeviceAccess(QF::CreateJuceMidiDeviceAccess());
    QF::SetAudioIODeviceTypeFactory(
        [](const QF::String&) -> QF::AudioIODeviceType* { return new QF::JuceAudioIODeviceType; });
}

ScopedRealDevices::~ScopedRealDevices()
{
    // Both layers are process-wide, so later tests would otherwise keep using them.
    InstallStandInDevices();
}

} // namespace qm25ta
