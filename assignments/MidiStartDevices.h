#pragma once

#include "engine/host/veyDeviceIdentifier.h"

#include <string>
#include <vector>

namespace veyAssignments {
namespace Midi {

// The identity-inquiry pass of MIDI pairing: asks every output of the unpaired ports with the
// known-device list's requests and pairs it with the input that answers. Paired ports leave
// `names`; the new records are appended to `result`. Waits up to one second per output.
void startDevices(LinuxMidiDeviceIdentifier& identifier, std::vector<std::string>& names,
                  std::vector<vey::refptr<veyIdentifiedDevice>>& result);

// Whether a reply (starting with F0) matches a "DeviceInquiryResponse" pattern: hex bytes from
// the reply's second byte on, "??" matching any byte; the reply is at least two bytes longer.
bool inquiryResponseMatches(const std::string& pattern, const std::vector<unsigned char>& reply);

} // namespace Midi
} // namespace veyAssignments
