#pragma once

// The MIDI side of a view test, as the program sets it up but on answering
// virtual ports: the manager probes them, and a client listens on the
// "Fence" port.

#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/ProgramControls.h"

#include "Engine/TestAppCommon/MidiClient.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/MidiProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace qm25ta {

// The fence port shares the delivery thread with the other ports: once the
// fence is seen, every earlier message on them has been handed on.
struct BoardFence : QF::LMidiClientCallbackReceiver
{
    void OnMidiMessage(const QF::MidiMessage&, uint32_t) override { ++seen; }
    std::atomic<int> seen{0};
};

struct VirtualMidiPorts
{
    // Without detection the port table stays empty. Asserts: call it under
    // ASSERT_NO_FATAL_FAILURE.
    void OpenMidi(const std::vector<AnsweringMidiDevices::Pair>& pairs, bool detect = true)
    {
        OpenMidi(std::make_shared<AnsweringMidiDevices>(pairs), detect);
    }
    // Ports prepared before the manager first sees them.
    void OpenMidi(std::shared_ptr<AnsweringMidiDevices> ports, bool detect = true)
    {
        midi = std::move(ports);
        QF::SetMidiDeviceAccess(midi);
        manager = QF::LMidiManager::Create();
        manager->SetProbePause(1);
        QF::SetMidiManagerSource([this] { return manager; });
        if (detect)
            manager->DetectRequiredPorts();
        fence = QF::RCPtr<BoardFence>(new BoardFence);
        fenceClient = QF::LMidiClient::CreateForPorts(QF::String("Fence"), QF::String(), fence);
        ASSERT_EQ(fenceClient->Open(), 0);
    }
    // The delivery thread is stopped before the ports go away.
    void CloseMidi()
    {
        if (fenceClient)
            fenceClient->Close();
        fenceClient = nullptr;
        QF::SetMidiManagerSource(nullptr);
        if (manager)
            if (auto* comm = dynamic_cast<QF::LMidiComm*>(manager->GetCommInterface().Get()))
                comm->StopDistribution();
        manager = nullptr;
        QF::SetMidiDeviceAccess(nullptr);
    }

    std::shared_ptr<AnsweringMidiDevices> midi;
    QF::RCPtr<QF::LMidiManager> manager;
    QF::RCPtr<BoardFence> fence;
    QF::RCPtr<QF::LMidiClient> fenceClient;
};

} // namespace qm25ta
