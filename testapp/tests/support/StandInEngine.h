#pragma once

// The engine as the program runs it, on the device-control stand-in, so
// that values round-trip through the parameter tree.

#include "tests/support/StandInDevice.h"

#include "QFFramework/Notification/NotificationCenter.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include <gtest/gtest.h>

namespace qm25ta {

struct StandInEngine
{
    // Returns once the engine is connected. Asserts: call it under
    // ASSERT_NO_FATAL_FAILURE.
    void OpenEngine()
    {
        LDeviceCommunicationInterface::SetClientLibraryPath(QM25TA_DVCI_STANDIN);
        ASSERT_TRUE(device.IsOpen());
        engine = LRootModuleEngine::Create();
        SetRootModuleEngineSource([this] { return engine; });
        device.setReadyAfterRequests(0);
        ASSERT_EQ(engine->Initialize(0), 0);
        ASSERT_TRUE(WaitFor([&] {
            QF::GetDefaultNotificationCenter()->ProcessNotifications(true);
            return engine->GetConnectionState() == LRootModuleEngine::Connected;
        }));
    }
    // What the engine posted is still to be drained, and the client library
    // to be let go, by the caller.
    void CloseEngine()
    {
        SetRootModuleEngineSource(nullptr);
        engine = nullptr;
    }

    StandInDevice device{QM25TA_DVCI_STANDIN};
    QF::RCPtr<LRootModuleEngine> engine;
};

} // namespace qm25ta
