#include "Engine/KB90Common/Platform/KB90Network.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/ExternalCommand.h"
#include "Engine/KB90Common/Platform/KB90Platform.h"
#include "core/sysroot/SysRoot.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace QF {
namespace KB90 {

namespace {

const char* const kBlanks = " \t\r\n";

std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

struct ToolRun
{
    bool ran;
    int32_t status;
    std::string output;
};

ToolRun RunTool(const std::string& command)
{
    ExternalCommand runner(String(command.c_str()), true);
    ToolRun run;
    run.ran = runner.Execute();
    run.status = runner.GetExitStatus();
    run.output = runner.GetOutput().GetCString();
    return run;
}

// The value after the first "<name>=" of a boot-environment listing.
bool FindEnvironmentValue(const std::string& output, const std::string& name, std::string& value)
{
    const size_t at = output.find(name + "=");
    if (at == std::string::npos)
        return false;
    value = Trim(output.substr(at + name.size() + 1));
    return true;
}

bool ReadWholeBoardFile(const char* path, std::string& text)
{
    const int fd = qm25::sysroot::openInside(path, O_RDONLY);
    if (fd < 0)
        return false;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return true;
}

} // namespace

String GetNetworkInterfaceName(int32_t index)
{
    return String(index == 0 ? "eth0" : index == 1 ? "wlan0" : "");
}

bool GetNetworkAttribute(const String& interface, const String& attribute, String& value)
{
    // An interface name is one path component; nothing else is read.
    const std::string name = interface.GetCString();
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s/%s", "/sys/class/net", name.c_str(), attribute.GetCString());
    return ReadFileValue(String(path), value);
}

bool GetLinkState(const String& interface, int32_t& state)
{
    String value;
    if (!GetNetworkAttribute(interface, String("operstate"), value))
        return false;
    if (std::strcmp(value.GetCString(), "up") == 0)
        state = 0;
    else if (std::strcmp(value.GetCString(), "down") == 0)
        state = 1;
    else
        return false;
    return true;
}

bool GetDuplex(const String& interface, int32_t& duplex)
{
    String value;
    if (!GetNetworkAttribute(interface, String("duplex"), value))
        return false;
    if (std::strcmp(value.GetCString(), "full") == 0)
        duplex = 1;
    else if (std::strcmp(value.GetCString(), "half") == 0)
        duplex = 0;
    else
        return false;
    return true;
}

bool GetLinkSpeed(const String& interface, int32_t& speed)
{
    String value;
    if (!GetNetworkAttribute(interface, String("speed"), value))
        return false;
    speed = std::atoi(value.GetCString());
    return true;
}

const char* GetLinkStateName(int32_t state)
{
    return state == 0 ? "up" : state == 1 ? "down" : "<unknown>";
}

const char* GetDuplexName(int32_t duplex)
{
    return duplex == 0 ? "half" : duplex == 1 ? "full" : "<unknown>";
}

bool GetIPv4Addresses(const String& interface, Array<unsigned int>& out)
{
    out.RemoveAll();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        gDebugTracer.TraceLine(-1, "getifaddrs() failed: errno=%d", errno);
        return false;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
        if (entry->ifa_addr && entry->ifa_name && std::strcmp(entry->ifa_name, interface.GetCString()) == 0 &&
            entry->ifa_addr->sa_family == AF_INET)
            out.Add(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    ::freeifaddrs(list);
    return true;
}

bool GetDefaultGateway(unsigned int& address)
{
    std::string text;
    if (!ReadWholeBoardFile("/proc/net/route", text))
        return false;
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line))
        return false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        if (!(fields >> name >> destination >> gateway))
            return false;
        if (destination != "00000000")
            continue;
        // The whole field must be hexadecimal and fit 32 bits.
        if (gateway.empty() || gateway.size() > 8 ||
            gateway.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        address = static_cast<unsigned int>(std::strtoul(gateway.c_str(), nullptr, 16));
        return true;
    }
    return false;
}

String FormatIPv4Address(unsigned int address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", address & 0xff, (address >> 8) & 0xff,
                  (address >> 16) & 0xff, (address >> 24) & 0xff);
    return String(text);
}

String BytesToHexString(const Array<unsigned char>& bytes)
{
    std::string text;
    char digits[4];
    for (int32_t i = 0; i < bytes.GetCount(); ++i) {
        std::snprintf(digits, sizeof digits, i ? ":%02X" : "%02X", bytes[i]);
        text += digits;
    }
    return String(text.c_str());
}

bool ParseMACAddress(const String& text, Array<unsigned char>& bytes)
{
    bytes.RemoveAll();
    unsigned char b[6] = {};
    int matched = std::sscanf(text.GetCString(), "%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", &b[0], &b[1],
                              &b[2], &b[3], &b[4], &b[5]);
    if (matched < 0)
        matched = 0;
    for (unsigned char byte : b)
        bytes.Add(byte);
    gDebugTracer.TraceLine(-1, "Parsed address string %s: matched=%d", text.GetCString(), matched);
    return matched == 6;
}

bool GetCurrentMACAddress(const String& interface, Array<unsigned char>& bytes)
{
    String value;
    return GetNetworkAttribute(interface, String("address"), value) && ParseMACAddress(value, bytes);
}

bool GetPermanentEthernetMAC(Array<unsigned char>& bytes)
{
    const ToolRun run = RunTool("fw_printenv ethaddr");
    std::string value;
    if (!run.ran || !FindEnvironmentValue(run.output, "ethaddr", value))
        return false;
    return ParseMACAddress(String(value.c_str()), bytes);
}

bool GetEthernetMAC(const String& interface, int32_t kind, Array<unsigned char>& bytes)
{
    if (kind == kCurrentMACAddress)
        return GetCurrentMACAddress(interface, bytes);
    if (kind == kPermanentMACAddress)
        return GetPermanentEthernetMAC(bytes);
    return false;
}

bool SetCurrentEthernetMAC(const Array<unsigned char>& bytes)
{
    if (bytes.GetCount() != 6)
        return false;
    const ToolRun down = RunTool("ifconfig eth0 down");
    bool result = false;
    if (down.ran && down.status == 0) {
        const ToolRun set =
            RunTool(std::string("ifconfig eth0 hw ether ") + BytesToHexString(bytes).GetCString());
        result = set.ran && set.status == 0;
    }
    RunTool("ifconfig eth0 up");
    return result;
}

bool SetPermanentEthernetMAC(const Array<unsigned char>& bytes)
{
    if (bytes.GetCount() != 6)
        return false;
    const ToolRun run = RunTool(std::string("fw_setenv ethaddr ") + BytesToHexString(bytes).GetCString());
    return run.ran && run.status == 0;
}

bool SetEthernetMAC(const String&, int32_t kind, const Array<unsigned char>& bytes)
{
    if (kind == kCurrentMACAddress)
        return SetCurrentEthernetMAC(bytes);
    if (kind == kPermanentMACAddress)
        return SetPermanentEthernetMAC(bytes);
    return false;
}

bool IsAllZero(const Array<unsigned char>& bytes)
{
    for (int32_t i = 0; i < bytes.GetCount(); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

bool IsSameAddress(const Array<unsigned char>& a, const Array<unsigned char>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int32_t i = 0; i < a.GetCount(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool GetSerialNumber(String& serial)
{
    serial = String();
    const ToolRun run = RunTool("fw_printenv serial#");
    std::string value;
    if (!run.ran || run.status != 0 || !FindEnvironmentValue(run.output, "serial#", value))
        return false;
    serial = String(value.c_str());
    return true;
}

bool SetSerialNumber(const String& serial)
{
    const std::string text = serial.GetCString();
    if (!text.empty() && text[0] == '-') {
        gDebugTracer.TraceLine(-1, "Refusing serial number starting with '-': %s", text.c_str());
        return false;
    }
    // Scanner or operator text: one literal shell word whatever it holds.
    const ToolRun run = RunTool("fw_setenv serial# " + ShellQuote(text));
    return run.ran && run.status == 0;
}

} // namespace KB90
} // namespace QF
