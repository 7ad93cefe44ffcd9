#include "Engine/KB90Common/Platform/EthernetTest.h"

#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/Platform/KB90Network.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace QF {
namespace KB90 {

namespace {

// Plain identifiers and addresses stay as they are, so that command lines
// read as the tools' own; anything else becomes one quoted word.
std::string ShellWord(const std::string& text)
{
    if (text.empty())
        return ShellQuote(text);
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != ':' && c != '-')
            return ShellQuote(text);
    return text;
}

String Quoted(const String& text)
{
    return String(ShellWord(text.GetCString()).c_str());
}

// Runs a connman step whose outcome the test does not judge.
std::string RunConnman(const std::string& command)
{
    ExternalCommand runner(String(command.c_str()), true);
    runner.Execute();
    return runner.GetOutput().GetCString();
}

} // namespace

LPingCommand::LPingCommand(const String& target)
    : LGenericExternalCommand(String::FormatString("ping -I eth0 -c 4 %s", Quoted(target).GetCString()),
                              String("\n"))
{
}

void LPingCommand::OnToken(const String& line)
{
    if (mReplySeen)
        return;
    const std::string text = line.GetCString();
    mReplySeen = text.find("bytes from") != std::string::npos && text.find("seq=") != std::string::npos &&
                 text.find("ttl=") != std::string::npos && text.find("time=") != std::string::npos;
}

LIntensivePingCommand::LIntensivePingCommand(const String& target, int32_t count, int32_t size,
                                             int32_t deadline)
    : LGenericExternalCommand(String::FormatString("ping -I eth0 -c %d -s %d -w %d -A -q %s", count, size,
                                                   deadline, Quoted(target).GetCString()),
                              String("\n")),
      mSummary("(\\d+) packets transmitted, (\\d+) packets received, (\\d+)% packet loss",
               std::regex::ECMAScript | std::regex::icase)
{
}

void LIntensivePingCommand::OnTokenizingStarted()
{
    mPassed = false;
    mTransmitted = mReceived = mLoss = 0;
}

void LIntensivePingCommand::OnToken(const String& line)
{
    if (mPassed)
        return;
    std::cmatch match;
    if (!std::regex_search(line.GetCString(), match, mSummary))
        return;
    mTransmitted = std::atoi(match[1].str().c_str());
    mReceived = std::atoi(match[2].str().c_str());
    mLoss = std::atoi(match[3].str().c_str());
    mPassed = mLoss == 0;
}

LEthernetTestImpl::~LEthernetTestImpl()
{
    Stop();
}

void LEthernetTestImpl::Stop()
{
    {
        MutexLock lock(mMutex);
        if (mPing)
            mPing->Stop();
    }
    LThreadedTest::Stop();
}

int32_t LEthernetTestImpl::RunTest()
{
    const int32_t result = RunSteps();
    MutexLock lock(mMutex);
    mPing = RCPtr<LIntensivePingCommand>();
    return result;
}

int32_t LEthernetTestImpl::RunSteps()
{
    Log(String("Disconnecting any connman wifi services"));
    const String listing(RunConnman("connmanctl services").c_str());
    StringArrayT lines;
    listing.Split(lines, "\n");
    // Service IDs come from tool output that carries broadcast network names:
    // each reaches the shell as one literal word.
    for (int32_t i = 0; i < lines.GetCount(); ++i) {
        const std::string line = lines[i].GetCString();
        const size_t at = line.find("wifi_");
        if (at == std::string::npos)
            continue;
        const std::string id = line.substr(at);
        Log(String(("Disconnecting service \"" + id + "\"").c_str()));
        RunConnman("connmanctl disconnect " + ShellWord(id));
    }
    Log(String("Connecting connman ethernet service"));
    for (int32_t i = 0; i < lines.GetCount(); ++i) {
        const std::string line = lines[i].GetCString();
        const size_t at = line.find("ethernet_");
        if (at == std::string::npos)
            continue;
        const std::string id = line.substr(at);
        Log(String(("Connecting service \"" + id + "\"").c_str()));
        RunConnman("connmanctl connect " + ShellWord(id));
    }
    Sleep(kSettleMs);

    const String eth0 = GetNetworkInterfaceName(0);
    int32_t state = 0;
    if (!GetLinkState(eth0, state)) {
        Log(String("Failed to get ethernet link state"));
        return Failed;
    }
    int32_t speed = 0;
    if (!GetLinkSpeed(eth0, speed)) {
        Log(String("Failed to get ethernet link speed"));
        return Failed;
    }
    Log(String::FormatString("Ethernet link speed: %d Mbit/s", speed));
    if (speed != kRequiredSpeed)
        return Failed;

    Array<unsigned char> mac;
    if (GetCurrentMACAddress(eth0, mac))
        Log(String::FormatString("Ethernet interface current MAC address: %s",
                                 BytesToHexString(mac).GetCString()));
    else
        Log(String("Failed to get current MAC address of ethernet interface"));
    if (GetPermanentEthernetMAC(mac))
        Log(String::FormatString("Ethernet interface permanent MAC address: %s",
                                 BytesToHexString(mac).GetCString()));
    else
        Log(String("Failed to get permanent MAC address of ethernet interface"));
    Array<unsigned int> addresses;
    if (GetIPv4Addresses(eth0, addresses)) {
        if (addresses.GetCount() == 0)
            Log(String("No IPv4 address assigned for ethernet interface"));
        for (int32_t i = 0; i < addresses.GetCount(); ++i)
            Log(String::FormatString("Ethernet interface IPv4 address: %s",
                                     FormatIPv4Address(addresses[i]).GetCString()));
    } else {
        Log(String("Failed to get IPv4 addresses of ethernet interface"));
    }
    unsigned int gateway = 0;
    if (!GetDefaultGateway(gateway)) {
        Log(String("Failed to find default gateway"));
        return Inconclusive;
    }
    const String gatewayText = FormatIPv4Address(gateway);
    Log(String::FormatString("Found default gateway: %s", gatewayText.GetCString()));

    RCPtr<LIntensivePingCommand> ping;
    {
        MutexLock lock(mMutex);
        mPing = LIntensivePingCommand::Create(gatewayText, kPingCount, kPingSize, kPingDeadline);
        mPing->SetOutputObserver(this);
        ping = mPing;
    }
    for (int32_t run = 1; run <= kPingRuns; ++run) {
        Log(String::FormatString("=============== Ping test run #%d ===============", run));
        Log(String::FormatString("Executing command: %s", ping->GetCommand().GetCString()));
        if (!ping->Execute())
            return Failed;
        Log(String::FormatString("Lost packets: %d %%", ping->GetPacketLoss()));
        if (!ping->Succeeded())
            return Failed;
    }
    return Succeeded;
}

} // namespace KB90
} // namespace QF
