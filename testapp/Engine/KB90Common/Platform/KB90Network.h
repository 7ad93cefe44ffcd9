#pragma once

// Network interfaces, the default gateway, and the identities the boot
// loader's environment keeps: the Ethernet MAC address ("ethaddr") and the
// serial number ("serial#").

#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {
namespace KB90 {

enum MACAddressKind : int32_t
{
    kCurrentMACAddress = 0,
    kPermanentMACAddress = 1,
};

// 0 "eth0", 1 "wlan0", else empty.
String GetNetworkInterfaceName(int32_t index);
bool GetNetworkAttribute(const String& interface, const String& attribute, String& value);
// 0 up, 1 down.
bool GetLinkState(const String& interface, int32_t& state);
// 0 half, 1 full.
bool GetDuplex(const String& interface, int32_t& duplex);
bool GetLinkSpeed(const String& interface, int32_t& speed);
const char* GetLinkStateName(int32_t state);
const char* GetDuplexName(int32_t duplex);

// Addresses with the first dotted component in the lowest byte.
bool GetIPv4Addresses(const String& interface, Array<unsigned int>& out);
bool GetDefaultGateway(unsigned int& address);
String FormatIPv4Address(unsigned int address);

String BytesToHexString(const Array<unsigned char>& bytes);
// Always leaves 6 bytes (unmatched ones 0); true only when all 6 matched.
bool ParseMACAddress(const String& text, Array<unsigned char>& bytes);
bool GetCurrentMACAddress(const String& interface, Array<unsigned char>& bytes);
bool GetPermanentEthernetMAC(Array<unsigned char>& bytes);
bool GetEthernetMAC(const String& interface, int32_t kind, Array<unsigned char>& bytes);
// The setters take bytes only, so no text of theirs reaches the shell; each
// needs every tool it runs to exit with 0.
bool SetCurrentEthernetMAC(const Array<unsigned char>& bytes);
bool SetPermanentEthernetMAC(const Array<unsigned char>& bytes);
bool SetEthernetMAC(const String& interface, int32_t kind, const Array<unsigned char>& bytes);
bool IsAllZero(const Array<unsigned char>& bytes);
bool IsSameAddress(const Array<unsigned char>& a, const Array<unsigned char>& b);

bool GetSerialNumber(String& serial);
// The text is stored unchanged as one literal argument; a text starting with
// '-' (the tool would read it as an option) is refused.
bool SetSerialNumber(const String& serial);

} // namespace KB90
} // namespace QF
