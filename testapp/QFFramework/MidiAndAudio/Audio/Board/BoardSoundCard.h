#pragma once

// The desktop board's sound card. A desktop run never reaches the machine's
// sound devices (the sandbox has no /dev/snd), so the board folder stands in
// for the board's card: "<QM25_SYSROOT>/fake/audio/cards" lists its devices,
// one "<key> <inputs> <outputs> <device name>" a line ('#' begins a comment),
// offered as ALSA devices of those names. A started device runs at its own
// pace, period by period on a thread of its own, with silent inputs; each
// time the set of outputs that sound changes, a line "outputs sounding: 1 3"
// (or "none") is appended to "<key>.out" beside the list, so that what the
// program plays can be checked without a speaker.

#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace qm25::boardaudio {

struct Card
{
    std::string key;
    int inputs = 0, outputs = 0;
    std::string name;
};

// The cards of a list's text; a line that is none is left out.
std::vector<Card> ParseCards(const std::string& text);

// The device type of the board's cards, as the ALSA type of the device layer.
QF::AudioIODeviceType* CreateDeviceType(const std::string& folder, const std::vector<Card>& cards);

// Makes the board folder's cards the program's sound devices when
// QM25_SYSROOT names a folder with "fake/audio/cards"; otherwise nothing
// changes (the player's ALSA devices). True when installed.
bool InstallFromSysRoot();

} // namespace qm25::boardaudio
