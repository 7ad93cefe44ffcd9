/*
 * Offers each MIDI message to a device script's own handlers and passes the script's text on to
 * the state tree. The constructor looks up handlers and text property once; offer then picks a
 * handler by status byte, and a true answer means consumed. Text takes another path: the root's
 * notify signal triggers a fresh read, the item emits the string, and ThreadAdapter's slot writes
 * such a string into the adapter's property.
 */
#include "assignments/DeviceItem.h"

#include "assignments/DeviceAdapter.h"

#include "core/statetree/Translator.h"

#include <QVariant>

namespace veyAssignments {
namespace Midi {

namespace {

// A missing method gives an invalid QMetaMethod, which offer tests before it calls.
QMetaMethod findMethod(const QObject* root, const char* signature)
{
    const int index = root->metaObject()->indexOfMethod(signature);
    return index < 0 ? QMetaMethod() : root->metaObject()->method(index);
}

// Runs the handler on the calling thread and waits for its answer. A failed call, or a handler
// that returns nothing, counts as not consumed.
bool callHandler(QObject* root, const QMetaMethod& method, const QVariant& a, const QVariant& b = QVariant(),
                 const QVariant& c = QVariant(), const QVariant& d = QVariant())
{
    QVariant result;
    const int count = method.parameterCount();
    bool called = false;
    if (count == 1)
        called =
            method.invoke(root, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    else if (count == 3)
        called = method.invoke(root, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                               Q_ARG(QVariant, b), Q_ARG(QVariant, c));
    else
        called = method.invoke(root, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                               Q_ARG(QVariant, b), Q_ARG(QVariant, c), Q_ARG(QVariant, d));
    return called && result.toBool();
}

} // namespace

DeviceItem::DeviceItem(QObject* root, QObject* parent) : QObject(parent), m_root(root)
{
    if (!root)
        return;
    m_note = findMethod(root, "note(QVariant,QVariant,QVariant,QVariant)");
    m_cc = findMethod(root, "cc(QVariant,QVariant,QVariant,QVariant)");
    m_pitchBend = findMethod(root, "pitchBend(QVariant,QVariant,QVariant)");
    m_sysEx = findMethod(root, "sysEx(QVariant)");
    const int info = root->metaObject()->indexOfProperty("deviceInfo");
    if (info < 0)
        return;
    m_deviceInfo = root->metaObject()->property(info);
    // The property is known only at run time, so signal and slot are connected by index. Text
    // already present is not emitted here.
    if (m_deviceInfo.hasNotifySignal()) {
        const int slot = metaObject()->indexOfSlot("onDeviceInfoChanged()");
        QMetaObject::connect(root, m_deviceInfo.notifySignalIndex(), this, slot);
    }
}

void DeviceItem::onDeviceInfoChanged()
{
    if (!m_root || !m_deviceInfo.isReadable())
        return;
    emit deviceInfoChanged(m_deviceInfo.read(m_root).toString());
}

bool DeviceItem::offer(const veyMidiMessage& message)
{
    if (!m_root || !isComplete(message))
        return false;
    const std::vector<unsigned char>& b = message.bytes;
    const int kind = b[0] & 0xF0;
    const QVariant stamp(message.timeStamp);
    const QVariant channel(int(b[0] & 0x0F));
    if (m_note.isValid() && (kind == 0x80 || kind == 0x90))
        return callHandler(m_root, m_note, stamp, channel, int(b[1]), int(b[2]));
    if (m_cc.isValid() && kind == 0xB0)
        return callHandler(m_root, m_cc, stamp, channel, int(b[1]), int(b[2]));
    // The low seven bits come first: data bytes 0x00, 0x40 give 64 * 128 / 16383, just over 0.5.
    if (m_pitchBend.isValid() && kind == 0xE0)
        return callHandler(m_root, m_pitchBend, stamp, channel,
                           float((b[2] & 0x7F) * 128 + (b[1] & 0x7F)) / 16383.0f);
    if (m_sysEx.isValid() && b[0] == 0xF0)
        return callHandler(m_root, m_sysEx, hexBytes(message));
    return false;
}

// The text is dropped when the property has no translator.
void ThreadAdapter::onDeviceInfoChanged(QString text)
{
    if (!m_adapter || !m_adapter->deviceInfo())
        return;
    if (vey::refptr<Translator> translator = m_adapter->deviceInfo()->translator())
        translator->setStringValue(text);
}

} // namespace Midi
} // namespace veyAssignments
