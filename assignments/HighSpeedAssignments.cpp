/*
 * Turns controller MIDI into jog wheel and motor platter movement directly in the device adapter's
 * input callback. A receiver joins the adapter it finds through its master object and leaves it
 * again before it is destroyed. Setters hand the target and the enabled flag to the callback
 * through load and store, and the callback holds its own reference while it works. The jog class
 * sends relative steps to a delta translator; the motor class rebuilds elapsed motor time from a
 * wrapping counter and the host clock.
 */
#include "assignments/HighSpeedAssignments.h"

#include "assignments/DeviceAdapter.h"

#include "core/statetree/Property.h"
#include "core/statetree/QObjProperty.h"
#include "translators/DeltaActionTranslator.h"
#include "translators/PlatterMidiTranslator.h"

#include <QVariant>

#include <cmath>
#include <ctime>

namespace veyAssignments {
namespace Midi {

namespace {

vey::refptr<Translator> targetTranslator(const vey::refptr<Property>& target)
{
    return target ? target->translator() : nullptr;
}

vey::refptr<Property> stateOf(QObjProperty* target)
{
    return target ? target->property() : nullptr;
}

// The raw monotonic clock is not slewed by time synchronisation, so differences are plain
// intervals. 2 s and 500000000 ns give 2500.0.
double monotonicRawMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) * 1e-6;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// HighSpeedReceiver

HighSpeedReceiver::HighSpeedReceiver(QObject* parent) : QObject(parent) {}

HighSpeedReceiver::~HighSpeedReceiver()
{
    unregister();
}

// The adapter reference is released only after the receiver has left the list. A second call finds
// no adapter and returns, so derived and base destructors can both call it.
void HighSpeedReceiver::unregister()
{
    if (!m_adapter)
        return;
    m_adapter->removeMidiListener(this);
    m_adapter.reset();
}

// Leaves the old adapter before joining the new one. A master whose "adapter" property holds no
// DeviceAdapter is still stored and announced, but the receiver is then registered nowhere.
void HighSpeedReceiver::setMaster(QObject* master)
{
    if (master == m_master)
        return;
    unregister();
    m_master = master;
    if (master) {
        auto* adapter = qobject_cast<DeviceAdapter*>(master->property("adapter").value<QObject*>());
        if (adapter) {
            m_adapter = vey::refptr<DeviceAdapter>(adapter);
            adapter->addMidiListener(this);
        }
    }
    emit masterChanged(master);
}

// ---------------------------------------------------------------------------------------------
// HighSpeedJogWheelAssignment

HighSpeedJogWheelAssignment::HighSpeedJogWheelAssignment(QObject* parent) : HighSpeedReceiver(parent) {}

// Leaving only in the base destructor would be too late: this class's members would be gone by
// then, while the input thread could still call midiReceived.
HighSpeedJogWheelAssignment::~HighSpeedJogWheelAssignment()
{
    unregister();
}

QObject* HighSpeedJogWheelAssignment::target() const
{
    return m_targetObject.data();
}

// An object that is not a QObjProperty counts as null and clears the target.
void HighSpeedJogWheelAssignment::setTarget(QObject* target)
{
    auto* property = qobject_cast<QObjProperty*>(target);
    // The object may be gone while its state is still held: null then clears that too.
    if (property == m_targetObject.data() && m_target.load() == stateOf(property))
        return;
    m_targetObject = property;
    m_target.store(stateOf(property));
    emit targetChanged();
}

void HighSpeedJogWheelAssignment::setEnabled(bool enabled)
{
    if (enabled == m_enabled.load())
        return;
    m_enabled.store(enabled);
    emit enabledChanged();
}

// Joins two controller values into one 14-bit position: m_cc only parks the high bits, m_lsbcc
// completes the pair and triggers the move. 255 means nothing is parked, a value seven-bit data
// cannot take.
void HighSpeedJogWheelAssignment::midiReceived(veyDevice*, int count, const veyMidiMessage* messages)
{
    for (int i = 0; i < count; ++i) {
        const veyMidiMessage& message = messages[i];
        if (message.bytes.size() < 3 || (message.bytes[0] & 0xF0) != 0xB0 ||
            (message.bytes[0] & 0x0F) != m_channel)
            continue;
        const uint8_t number = message.bytes[1];
        const uint8_t data = message.bytes[2] & 0x7F;
        if (number != m_lsbcc) {
            if (number == m_cc)
                m_pendingMsb = data;
            continue;
        }
        // Forgetting the position makes the first pair after re-enabling a new start, not one jump
        // across everything turned meanwhile.
        if (!m_enabled.load(std::memory_order_relaxed)) {
            m_lastPosition = -1.0f;
            m_pendingMsb = 255;
            continue;
        }
        // Controllers send the pair most significant first; a lone low byte would read as a
        // position near 2 and move the target a long way.
        if (m_pendingMsb == 255)
            continue;
        const float position = float(m_pendingMsb * 128 + data) / 16383.0f;
        // A negative value means no position is known yet, so this pair only sets the reference.
        if (m_lastPosition < 0.0f) {
            m_lastPosition = position;
            m_pendingMsb = 255;
            continue;
        }
        vey::refptr<Translator> translator = targetTranslator(m_target.load());
        auto* delta = dynamic_cast<DeltaActionTranslator*>(translator.get());
        if (!delta || !delta->editable()) {
            m_pendingMsb = 255;
            continue;
        }
        // One turn is 100 units, so a wrap of the 14-bit position counts as a small move.
        float move = (position - m_lastPosition) * 100.0f;
        // From 0.99 to 0.01 the difference is -98, which becomes a forward move of 2.
        if (move > 50.0f)
            move -= 100.0f;
        else if (move < -50.0f)
            move += 100.0f;
        m_lastPosition = position;
        const float base = m_jogSensitivity * 0.00006103515625f;
        // Written out: acceleration * (|move| * sensitivity - base) + base, with base one 16384th
        // of the sensitivity. Acceleration 1 gives |move| * sensitivity, 0 gives the constant
        // base. The sign is left to the branch below.
        const float amount =
            std::fma(m_jogAcceleration, std::fma(std::fabs(move), m_jogSensitivity, -base), base);
        if ((move >= 0.0f) != m_invert)
            delta->incValue(amount, m_rangeMax, m_rangeMin, m_roundRobin, false, message.timeStamp);
        else
            delta->decValue(amount, m_rangeMin, m_rangeMax, m_roundRobin, false, message.timeStamp);
        m_pendingMsb = 255;
    }
}

// ---------------------------------------------------------------------------------------------
// HighSpeedMotorAssignment

HighSpeedMotorAssignment::HighSpeedMotorAssignment(QObject* parent) : HighSpeedReceiver(parent) {}

// Must leave the adapter while the members that receiveAt uses still exist.
HighSpeedMotorAssignment::~HighSpeedMotorAssignment()
{
    unregister();
}

QObject* HighSpeedMotorAssignment::target() const
{
    return m_targetObject.data();
}

void HighSpeedMotorAssignment::setTarget(QObject* target)
{
    auto* property = qobject_cast<QObjProperty*>(target);
    // The object may be gone while its state is still held: null then clears that too.
    if (property == m_targetObject.data() && m_target.load() == stateOf(property))
        return;
    m_targetObject = property;
    m_target.store(stateOf(property));
    emit targetChanged(property);
}

void HighSpeedMotorAssignment::setChannel(int channel)
{
    if (channel == m_channel)
        return;
    m_channel = channel;
    emit channelChanged(channel);
}

void HighSpeedMotorAssignment::setCc(int cc)
{
    if (cc == m_cc)
        return;
    m_cc = cc;
    emit ccChanged(cc);
}

void HighSpeedMotorAssignment::setUsePitchBend(bool use)
{
    if (use == m_usePitchBend)
        return;
    m_usePitchBend = use;
    emit usePitchBendChanged(use);
}

// Passing the current value again emits nothing but still restarts the tracking.
void HighSpeedMotorAssignment::setEnabled(bool enabled)
{
    // The first position after a switch only seeds the tracking.
    m_restart.store(true);
    if (enabled == m_enabled.load())
        return;
    m_enabled.store(enabled);
    emit enabledChanged(enabled);
}

// One clock reading serves the whole batch, so its messages all count as arriving at the same
// moment.
void HighSpeedMotorAssignment::midiReceived(veyDevice*, int count, const veyMidiMessage* messages)
{
    if (count < 1 || !m_enabled.load(std::memory_order_relaxed))
        return;
    const double now = monotonicRawMs();
    for (int i = 0; i < count; ++i)
        receiveAt(messages[i], now);
}

// A control change only stores a speed offset, which goes out with the next position. A pitch bend
// message carries the 14-bit counter and drives the platter.
void HighSpeedMotorAssignment::receiveAt(const veyMidiMessage& message, double hostTimeMs)
{
    if (!m_enabled.load(std::memory_order_relaxed) || message.bytes.size() < 3)
        return;
    const std::vector<unsigned char>& b = message.bytes;
    const int kind = b[0] & 0xF0;
    if ((b[0] & 0x0F) != m_channel)
        return;
    // The local reference keeps the property alive for this call even if setTarget replaces it
    // meanwhile.
    const vey::refptr<Property> target = m_target.load();
    if (kind == 0xB0) {
        if (b[1] == m_cc && target) {
            const int value = b[2] & 0x7F;
            // Seven-bit two's complement in steps of 0.1: 63 gives 6.3, 127 stands for -1 and
            // gives -0.1.
            m_speedOffset = (value > 63 ? value - 128 : value) * 0.1;
        }
        return;
    }
    if (kind != 0xE0 || !target)
        return;
    vey::refptr<Translator> translator = targetTranslator(target);
    auto* platter = dynamic_cast<PlatterMidiTranslator*>(translator.get());
    if (!platter)
        return;
    const int stamp = (b[2] & 0x7F) * 128 + (b[1] & 0x7F);
    // The flag is cleared only here, after the platter check, so a position without a usable
    // target does not use up the restart.
    if (m_restart.exchange(false)) {
        m_lastPlatterPosition = stamp;
        m_lastPositionTimeMs = hostTimeMs;
        return;
    }
    const double period = CounterPeriodMs;
    int counts = stamp - m_lastPlatterPosition;
    // From 16380 to 4 the difference is -16376, hence 8 counts. An unchanged stamp counts as
    // 16384, not as standstill.
    if (counts <= 0)
        counts += 16384;
    double motor = counts / CounterRate;
    const double elapsed = hostTimeMs - m_lastPositionTimeMs;
    // Whole counter periods that passed between two reports come from the host clock.
    const long n = long(std::trunc(elapsed / period)) - long(std::trunc(motor / period));
    motor += double(n) * period;
    // Near a period boundary the estimate can be one period off, so the neighbour closest to the
    // host time wins. With 2.1 periods elapsed and 0.9 from the counter, n is 2 and motor 2.9; 1.9
    // is closer and is taken.
    const double err = elapsed - motor;
    if (std::fabs(err - period) < std::fabs(err))
        motor += period;
    else if (std::fabs(err) > std::fabs(err + period) && motor - period >= 0.0)
        motor -= period;
    // A result below 0.4 ms gets one more period, even when the host clock agrees with the short
    // gap.
    if (motor < 0.4)
        motor += period;
    platter->setValue(m_speedOffset, hostTimeMs, motor);
    m_lastPlatterPosition = stamp;
    m_lastPositionTimeMs = hostTimeMs;
}

} // namespace Midi
} // namespace veyAssignments
