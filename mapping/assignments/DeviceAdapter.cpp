#include "assignments/DeviceAdapter.h"

#include "assignments/DeviceItem.h"
#include "assignments/HighSpeedAssignments.h"
#include "assignments/MidiLog.h"

#include "host/veyDeviceIdentifier.h"
#include "statetree/StateValue.h"
#include "translators/TwoStateTranslator.h"

#include <algorithm>
#include <mutex>

namespace veyAssignments {
namespace Midi {

DeviceAdapter::DeviceAdapter(const vey::refptr<veyIdentifiedDevice>& device, vey::INode* parent,
                             const std::string& name, const vey::refptr<StateMap>& stateMap, int flags)
    : QObject(nullptr), StateNode(parent, name, stateMap, flags), m_device(device),
      m_threadAdapter(new ThreadAdapter(this)), m_midiLog(new MidiLog(this))
{
    const int index = MidiLog::staticMetaObject.indexOfMethod("midi(veyMidiMessage)");
    m_midiLogMethod = MidiLog::staticMetaObject.method(index);

    m_midiLogText = createProperty("MidiLog", StateValue::makeEmptyString(), 0);
    m_enableMidiLog = createProperty("EnableMidiLog", StateValue::makeTwoStateValueOn("OFF", "ON"), 0);
    m_clearMidiLog =
        createProperty("ClearMidiLog", StateValue::makeTwoStateValue("OFF", "ON", false), Observe);
    m_deviceInfo = createProperty("DeviceInfo", StateValue::makeEmptyString(), ForceDefault);
    m_deviceName = createProperty("DeviceName", StateValue::makeStdString(name), ForceDefault);
}

DeviceAdapter::~DeviceAdapter()
{
    delete m_midiLog;
    delete m_threadAdapter;
}

void DeviceAdapter::addMidiListener(HighSpeedReceiver* receiver)
{
    std::unique_lock<std::shared_mutex> lock(m_listenersLock);
    m_listeners.push_back(receiver);
}

void DeviceAdapter::removeMidiListener(HighSpeedReceiver* receiver)
{
    std::unique_lock<std::shared_mutex> lock(m_listenersLock);
    auto found = std::find(m_listeners.begin(), m_listeners.end(), receiver);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

size_t DeviceAdapter::midiListenerCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_listenersLock);
    return m_listeners.size();
}

void DeviceAdapter::processMidi(veyDevice* device, int count, const veyMidiMessage* messages)
{
    if (count < 1 || !messages)
        return;
    vey::refptr<TwoStateTranslator> enable = translatorCast<TwoStateTranslator>(m_enableMidiLog);
    const bool logging = enable && enable->state();
    {
        std::shared_lock<std::shared_mutex> lock(m_listenersLock);
        for (HighSpeedReceiver* receiver : m_listeners)
            receiver->midiReceived(device, count, messages);
    }
    if (!logging)
        return;
    for (int i = 0; i < count; ++i)
        m_midiLogMethod.invoke(m_midiLog, Qt::QueuedConnection, Q_ARG(veyMidiMessage, messages[i]));
}

void DeviceAdapter::updateMidiLogText()
{
    QString text;
    for (const QString& line : m_midiLog->lines()) {
        text += line;
        text += QLatin1Char('\n');
    }
    if (vey::refptr<Translator> translator = m_midiLogText ? m_midiLogText->translator() : nullptr)
        translator->setStringValue(text);
}

void DeviceAdapter::stateChanged(Property* property)
{
    if (property != m_clearMidiLog.get())
        return;
    vey::refptr<TwoStateTranslator> clear = translatorCast<TwoStateTranslator>(m_clearMidiLog);
    if (!clear || !clear->state())
        return;
    m_midiLog->clear();
    updateMidiLogText();
    clear->toggle(false);
}

} // namespace Midi
} // namespace veyAssignments
