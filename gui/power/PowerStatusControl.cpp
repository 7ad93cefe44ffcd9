#include "gui/power/PowerStatusControl.h"

#include "core/util/SysRoot.h"

#include <QFile>

#include <algorithm>

class PowerStatusMonitorPrivate : public QObject
{
    Q_OBJECT

public:
    int updateCounter = 0;
    bool hasBattery = false;
    bool isOnAcPowerSource = false;
    bool isCharging = false;
    float level = 0.0f;

    void read()
    {
        const QString battery = PowerStatusMonitor::batteryDirectory();
        const QString mains = PowerStatusMonitor::mainsDirectory();
        const bool present = firstLine(battery + QLatin1String("present")) == QLatin1String("1");
        if (present != hasBattery) {
            hasBattery = present;
            emit hasBatteryChanged(hasBattery);
        }
        const bool charging = firstLine(battery + QLatin1String("status")) == QLatin1String("Charging");
        if (charging != isCharging) {
            isCharging = charging;
            emit isChargingChanged(isCharging);
        }
        const bool online = firstLine(mains + QLatin1String("online")) == QLatin1String("1");
        if (online != isOnAcPowerSource) {
            isOnAcPowerSource = online;
            emit isOnAcPowerSourceChanged(isOnAcPowerSource);
        }
        bool ok = false;
        const int capacity = firstLine(battery + QLatin1String("capacity")).toInt(&ok);
        if (ok && float(capacity) / 100.0f != level) {
            level = float(capacity) / 100.0f;
            emit batteryPowerLevelChanged(level);
        }
    }

signals:
    void hasBatteryChanged(bool hasBattery);
    void isOnAcPowerSourceChanged(bool isOnAcPowerSource);
    void isChargingChanged(bool isCharging);
    void batteryPowerLevelChanged(float level);

private:
    // A board without the sensor has no file: that reads as an empty text.
    static QString firstLine(const QString& path)
    {
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString();
        return QString::fromUtf8(file.readLine()).trimmed();
    }
};

PowerStatusMonitor::PowerStatusMonitor(QObject* parent) : QObject(parent), d(new PowerStatusMonitorPrivate)
{
    connect(d, &PowerStatusMonitorPrivate::hasBatteryChanged, this, &PowerStatusMonitor::hasBatteryChanged);
    connect(d, &PowerStatusMonitorPrivate::isOnAcPowerSourceChanged, this,
            &PowerStatusMonitor::isOnAcPowerSourceChanged);
    connect(d, &PowerStatusMonitorPrivate::isChargingChanged, this, &PowerStatusMonitor::isChargingChanged);
    connect(d, &PowerStatusMonitorPrivate::batteryPowerLevelChanged, this,
            &PowerStatusMonitor::batteryPowerLevelChanged);
}

PowerStatusMonitor::~PowerStatusMonitor()
{
    delete d;
}

QString PowerStatusMonitor::batteryDirectory()
{
    return vey::devicePath(QStringLiteral("/sys/class/power_supply/sbs-3-000b/"));
}

QString PowerStatusMonitor::mainsDirectory()
{
    return vey::devicePath(QStringLiteral("/sys/class/power_supply/kb90-ac-power/"));
}

void PowerStatusMonitor::update()
{
    if (d->updateCounter++ % PowerStatusControl::ReadEvery == 0)
        d->read();
}

void PowerStatusMonitor::read()
{
    d->read();
}

PowerStatusControl::PowerStatusControl(QObject* parent)
    : PowerStatusControlInterface(parent), m_monitor(new PowerStatusMonitor(this))
{
    connect(m_monitor, &PowerStatusMonitor::hasBatteryChanged, this, &PowerStatusControl::setHasBattery);
    connect(m_monitor, &PowerStatusMonitor::isOnAcPowerSourceChanged, this,
            &PowerStatusControl::setIsOnAcPowerSource);
    connect(m_monitor, &PowerStatusMonitor::isChargingChanged, this, &PowerStatusControl::setIsCharging);
    connect(m_monitor, &PowerStatusMonitor::batteryPowerLevelChanged, this, &PowerStatusControl::setBatteryPower);
    m_monitor->read();
}

void PowerStatusControl::update()
{
    m_monitor->update();
}

void PowerStatusControl::setHasBattery(bool value)
{
    if (value == m_hasBattery)
        return;
    m_hasBattery = value;
    emit hasBatteryChanged(value);
}

void PowerStatusControl::setIsOnAcPowerSource(bool value)
{
    if (value == m_isOnAcPowerSource)
        return;
    m_isOnAcPowerSource = value;
    emit isOnAcPowerSourceChanged(value);
}

void PowerStatusControl::setIsCharging(bool value)
{
    if (value == m_isCharging)
        return;
    m_isCharging = value;
    emit isChargingChanged(value);
}

void PowerStatusControl::setBatteryPower(float value)
{
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == m_batteryPower)
        return;
    m_batteryPower = value;
    emit batteryPowerChanged(value);
}

#include "PowerStatusControl.moc"
