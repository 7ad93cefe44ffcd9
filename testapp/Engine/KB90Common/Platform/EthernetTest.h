#pragma once

// The test of the Ethernet port: connman is moved from Wi-Fi to the wired
// service, eth0 must be up at 1000 Mbit/s, and ten flood pings to the
// default gateway must lose nothing.

#include "Engine/KB90Common/ExternalCommandExecuter.h"
#include "Engine/TestAppCommon/ThreadedTest.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <regex>

namespace QF {
namespace KB90 {

// Four echo requests; successful once one reply line was printed.
class LPingCommand : public LGenericExternalCommand
{
public:
    // The target reaches the shell as one literal word.
    explicit LPingCommand(const String& target);
    static RCPtr<LPingCommand> Create(const String& target)
    {
        return RCPtr<LPingCommand>(new LPingCommand(target));
    }

    bool Succeeded() const override { return mReplySeen; }
    void OnTokenizingStarted() override { mReplySeen = false; }
    void OnToken(const String& line) override;

private:
    bool mReplySeen = false;
};

// An adaptive, quiet ping ended by its deadline; passes when its summary
// line reports 0 % loss.
class LIntensivePingCommand : public LGenericExternalCommand
{
public:
    LIntensivePingCommand(const String& target, int32_t count, int32_t size, int32_t deadline);
    static RCPtr<LIntensivePingCommand> Create(const String& target, int32_t count, int32_t size,
                                               int32_t deadline)
    {
        return RCPtr<LIntensivePingCommand>(new LIntensivePingCommand(target, count, size, deadline));
    }

    bool Succeeded() const override { return mPassed; }
    void OnTokenizingStarted() override;
    void OnToken(const String& line) override;

    int32_t GetPacketsTransmitted() const { return mTransmitted; }
    int32_t GetPacketsReceived() const { return mReceived; }
    int32_t GetPacketLoss() const { return mLoss; }

private:
    const std::regex mSummary;
    bool mPassed = false;
    int32_t mTransmitted = 0;
    int32_t mReceived = 0;
    int32_t mLoss = 0;
};

class LEthernetTestImpl : public LThreadedTest, public ExternalCommandExecuter<LEthernetTestImpl>
{
    friend class ExternalCommandExecuter<LEthernetTestImpl>;

public:
    ~LEthernetTestImpl() override;
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LEthernetTestImpl); }

    int32_t RunTest() override;
    void Stop() override;

    static constexpr int32_t kSettleMs = 2000;
    static constexpr int32_t kRequiredSpeed = 1000;
    static constexpr int32_t kPingCount = 100;
    static constexpr int32_t kPingSize = 65000;
    static constexpr int32_t kPingDeadline = 2;
    static constexpr int32_t kPingRuns = 10;

private:
    int32_t RunSteps();

    Mutex mMutex;
    RCPtr<LIntensivePingCommand> mPing;
};

} // namespace KB90
} // namespace QF
