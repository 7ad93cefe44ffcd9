#pragma once

#include "assignments/MidiTypes.h"
#include "core/refcount/AtomicRefptr.h"
#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QPointer>

#include <atomic>

class Property;
class QObjProperty;
class veyDevice;

namespace veyAssignments {
namespace Midi {

class DeviceAdapter;

// A script object that its device adapter calls directly on the MIDI input thread with every
// batch of input, ahead of the queued path to the scripts (jog wheels, motor platters).
class HighSpeedReceiver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* master READ master WRITE setMaster NOTIFY masterChanged)
public:
    explicit HighSpeedReceiver(QObject* parent = nullptr);
    ~HighSpeedReceiver() override;

    QObject* master() const { return m_master; }
    DeviceAdapter* adapter() const { return m_adapter.get(); }

    // On the MIDI input thread, under the adapter's read lock.
    virtual void midiReceived(veyDevice* device, int count, const veyMidiMessage* messages) = 0;

public slots:
    void setMaster(QObject* master);

signals:
    void masterChanged(QObject* master);

protected:
    // Subclasses call this first in their destructors, so that input never reaches a half
    // destroyed receiver.
    void unregister();

private:
    QObject* m_master = nullptr;
    vey::refptr<DeviceAdapter> m_adapter;
};

// Turns a wheel's 14-bit absolute position (two control changes, most significant first)
// into relative moves of a delta-action target.
class HighSpeedJogWheelAssignment : public HighSpeedReceiver
{
    Q_OBJECT
    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool invert READ invert WRITE setInvert)
    Q_PROPERTY(bool roundRobin READ roundRobin WRITE setRoundRobin)
    Q_PROPERTY(int channel READ channel WRITE setChannel)
    Q_PROPERTY(int cc READ cc WRITE setCc)
    Q_PROPERTY(int lsbcc READ lsbcc WRITE setLsbcc)
    Q_PROPERTY(float jogSensitivity READ jogSensitivity WRITE setJogSensitivity)
    Q_PROPERTY(float jogAcceleration READ jogAcceleration WRITE setJogAcceleration)
    Q_PROPERTY(float rangeMin READ rangeMin WRITE setRangeMin)
    Q_PROPERTY(float rangeMax READ rangeMax WRITE setRangeMax)
public:
    explicit HighSpeedJogWheelAssignment(QObject* parent = nullptr);
    ~HighSpeedJogWheelAssignment() override;

    QObject* target() const;
    void setTarget(QObject* target);
    bool enabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled);
    bool invert() const { return m_invert; }
    void setInvert(bool invert) { m_invert = invert; }
    bool roundRobin() const { return m_roundRobin; }
    void setRoundRobin(bool roundRobin) { m_roundRobin = roundRobin; }
    int channel() const { return m_channel; }
    void setChannel(int channel) { m_channel = uint8_t(channel); }
    int cc() const { return m_cc; }
    void setCc(int cc) { m_cc = uint8_t(cc); }
    int lsbcc() const { return m_lsbcc; }
    void setLsbcc(int lsbcc) { m_lsbcc = uint8_t(lsbcc); }
    float jogSensitivity() const { return m_jogSensitivity; }
    void setJogSensitivity(float value) { m_jogSensitivity = value; }
    float jogAcceleration() const { return m_jogAcceleration; }
    void setJogAcceleration(float value) { m_jogAcceleration = value; }
    float rangeMin() const { return m_rangeMin; }
    void setRangeMin(float value) { m_rangeMin = value; }
    float rangeMax() const { return m_rangeMax; }
    void setRangeMax(float value) { m_rangeMax = value; }

    void midiReceived(veyDevice* device, int count, const veyMidiMessage* messages) override;

signals:
    void targetChanged();
    void enabledChanged();

private:
    // The QML object stays the script's; the input thread reads only the state property,
    // through a reference of its own, so the object may go at any moment.
    QPointer<QObjProperty> m_targetObject;
    vey::AtomicRefptr<Property> m_target;
    std::atomic<bool> m_enabled{false};
    bool m_invert = false;
    bool m_roundRobin = true;
    uint8_t m_channel = 255;
    uint8_t m_cc = 255;
    uint8_t m_lsbcc = 255;
    float m_jogSensitivity = 1.0f;
    float m_jogAcceleration = 1.0f;
    float m_rangeMin = 0.0f;
    float m_rangeMax = 1.0f;
    float m_lastPosition = -1.0f;
    uint8_t m_pendingMsb = 255;
};

// Feeds a motorised platter's report stream (a step value as control change, the motor's
// 14-bit time stamp as pitch bend) into a platter-MIDI target.
class HighSpeedMotorAssignment : public HighSpeedReceiver
{
    Q_OBJECT
    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(int channel READ channel WRITE setChannel NOTIFY channelChanged)
    Q_PROPERTY(int cc READ cc WRITE setCc NOTIFY ccChanged)
    Q_PROPERTY(bool usePitchBend READ usePitchBend WRITE setUsePitchBend NOTIFY usePitchBendChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    // Counts of the motor's time stamp per millisecond, and the stamp's period.
    static constexpr double CounterRate = 2822.4;
    static constexpr double CounterPeriodMs = 16384.0 / CounterRate;

    explicit HighSpeedMotorAssignment(QObject* parent = nullptr);
    ~HighSpeedMotorAssignment() override;

    QObject* target() const;
    void setTarget(QObject* target);
    int channel() const { return m_channel; }
    void setChannel(int channel);
    int cc() const { return m_cc; }
    void setCc(int cc);
    bool usePitchBend() const { return m_usePitchBend; }
    bool enabled() const { return m_enabled.load(std::memory_order_relaxed); }
    double speedOffset() const { return m_speedOffset; }

    void midiReceived(veyDevice* device, int count, const veyMidiMessage* messages) override;
    // The same with the host time in milliseconds given (the input thread uses the clock).
    void receiveAt(const veyMidiMessage& message, double hostTimeMs);

public slots:
    void setUsePitchBend(bool use);
    void setEnabled(bool enabled);

signals:
    void targetChanged(QObject* target);
    void usePitchBendChanged(bool use);
    void channelChanged(int channel);
    void ccChanged(int cc);
    void enabledChanged(bool enabled);

private:
    QPointer<QObjProperty> m_targetObject;
    vey::AtomicRefptr<Property> m_target;
    int m_channel = 0;
    int m_cc = 0;
    bool m_usePitchBend = false;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_restart{true};
    int m_lastPlatterPosition = 0;
    double m_lastPositionTimeMs = 0.0;
    double m_speedOffset = 0.0;
};

} // namespace Midi
} // namespace veyAssignments
