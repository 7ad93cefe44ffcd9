// The player's message loop under JUCE: the port's system event queue, with
// its system event thread watching the input, display and accelerator
// devices. Compiled inside JUCE's events module in place of its Linux file.

#include "QFFramework/DisplayPort/PortPlatform.h"
#include "QFFramework/ObjectBase/Assert.h"

namespace juce {

namespace {
class PortMessage : public QF::Port::PostedMessage
{
public:
    explicit PortMessage(MessageManager::MessageBase* m) : message(m) {}
    void MessageCallback() override { message->messageCallback(); }

private:
    MessageManager::MessageBase::Ptr message;
};
} // namespace

void MessageManager::doPlatformSpecificInitialisation()
{
    QF::Port::PortPlatform::Initialise(JUCEApplicationBase::isStandaloneApp());
}

void MessageManager::doPlatformSpecificShutdown()
{
    QF::Port::PortPlatform::Shutdown();
}

bool MessageManager::postMessageToSystemQueue(MessageManager::MessageBase* const message)
{
    auto* platform = QF::Port::PortPlatform::Get();
    return platform != nullptr && platform->Queue().Post(std::make_shared<PortMessage>(message));
}

void MessageManager::broadcastMessage(const String&) {}

// Only ever called on the message thread.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages)
{
    auto* platform = QF::Port::PortPlatform::Get();
    if (platform == nullptr) {
        QF::AssertionFailure("modules/juce_events/native/juce_linuxfb_Messaging.cpp", 484);
        return false;
    }

    return platform->Queue().DispatchNext(returnIfNoPendingMessages);
}

} // namespace juce
