#pragma once

#include <QObject>
#include <QString>

// What QML and the boot lock know of the player's power: battery present, running on mains,
// charging, and the battery level from 0 to 1.
class PowerStatusControlInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasBattery READ hasBattery NOTIFY hasBatteryChanged)
    Q_PROPERTY(bool isOnAcPowerSource READ isOnAcPowerSource NOTIFY isOnAcPowerSourceChanged)
    Q_PROPERTY(bool isCharging READ isCharging NOTIFY isChargingChanged)
    Q_PROPERTY(float batteryPower READ batteryPower NOTIFY batteryPowerChanged)

public:
    using QObject::QObject;

    virtual void update() = 0;
    virtual bool hasBattery() const = 0;
    virtual bool isOnAcPowerSource() const = 0;
    virtual bool isCharging() const = 0;
    virtual float batteryPower() const = 0;

signals:
    void hasBatteryChanged(bool hasBattery);
    void isOnAcPowerSourceChanged(bool isOnAcPowerSource);
    void isChargingChanged(bool isCharging);
    void batteryPowerChanged(float batteryPower);
};

class PowerStatusMonitorPrivate;

// Reads the power-supply class files of the battery and the mains adapter.
class PowerStatusMonitor : public QObject
{
    Q_OBJECT

public:
    explicit PowerStatusMonitor(QObject* parent);
    ~PowerStatusMonitor() override;

    // Reads the files on the first call and then on every fortieth.
    void update();
    // Reads the files now; each value that changed is signalled.
    void read();

    static QString batteryDirectory();
    static QString mainsDirectory();

signals:
    void hasBatteryChanged(bool hasBattery);
    void isOnAcPowerSourceChanged(bool isOnAcPowerSource);
    void isChargingChanged(bool isCharging);
    void batteryPowerLevelChanged(float level);

private:
    PowerStatusMonitorPrivate* d;
};

class PowerStatusControl : public PowerStatusControlInterface
{
    Q_OBJECT

public:
    static constexpr int ReadEvery = 40;

    explicit PowerStatusControl(QObject* parent = nullptr);

    void update() override;
    bool hasBattery() const override { return m_hasBattery; }
    bool isOnAcPowerSource() const override { return m_isOnAcPowerSource; }
    bool isCharging() const override { return m_isCharging; }
    float batteryPower() const override { return m_batteryPower; }

private:
    void setHasBattery(bool value);
    void setIsOnAcPowerSource(bool value);
    void setIsCharging(bool value);
    void setBatteryPower(float value);

    bool m_hasBattery = false;
    bool m_isOnAcPowerSource = false;
    bool m_isCharging = false;
    float m_batteryPower = 0.0f;
    PowerStatusMonitor* m_monitor = nullptr;
};
