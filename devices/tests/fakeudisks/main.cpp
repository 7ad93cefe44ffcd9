// A stand-in UDisks daemon for tests and desktop runs without removable drives. It owns
// "org.freedesktop.UDisks" on the system bus (point DBUS_SYSTEM_BUS_ADDRESS at a private
// bus), serves the block devices it was told about, mounts them as folders under
// <root>/media and is steered through "org.qm25.FakeUDisksControl" at "/control".
//
//   fake_udisks [--root <folder>] [--partition <name>[:<label>]]...
//
// starts with the partitions already plugged (a desktop run's drives), mounted below <folder>.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QMap>
#include <QTextStream>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks");
const QString rootPath = QStringLiteral("/org/freedesktop/UDisks");
const QString daemonInterface = QStringLiteral("org.freedesktop.UDisks");
const QString deviceInterface = QStringLiteral("org.freedesktop.UDisks.Device");

// An error to answer with and the number of calls that still get it. At 0 the entry stays in the
// map but no longer matches.
struct Failure
{
    QString errorName;
    QString message;
    int times = 0; // -1: always
};

// Shared by both bus objects: Control fills and changes it, Devices answers from it and updates
// the mount properties.
struct State
{
    QString root;
    // Device paths in the order they were added. The map below sorts by path, so EnumerateDevices
    // needs this list to answer in plug order.
    QList<QString> order;
    QMap<QString, QVariantMap> devices;
    QMap<QString, Failure> failures; // "Method path" or "Method"
    QStringList calls;
    bool replyWithoutString = false;
};

State state;

QString devicePath(const QString& name)
{
    return QStringLiteral("/org/freedesktop/UDisks/devices/") + name;
}

// Uses up one planned failure. With times = 2 the first two calls return true and leave 1, then 0;
// the third returns false. A negative count is not lowered, and out is untouched when the result
// is false.
bool takeFailure(const QString& key, Failure& out)
{
    auto found = state.failures.find(key);
    if (found == state.failures.end() || found->times == 0)
        return false;
    out = *found;
    if (found->times > 0)
        --found->times;
    return true;
}

// Answers for the whole tree below rootPath, so devices come and go in the state alone and no
// object is registered for them. Returning true means that a reply was sent; false leaves the
// error reply to Qt.
class Devices : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString path = message.path();
        const QString member = message.member();
        const QVariantList args = message.arguments();
        auto reply = [&](const QVariantList& values) {
            connection.send(message.createReply(values));
            return true;
        };
        auto fail = [&](const QString& name, const QString& text) {
            connection.send(message.createErrorReply(name, text));
            return true;
        };
        Failure failure;

        // Must come before the interface check further down, which would turn these calls away.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (!state.devices.contains(path))
                return fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), path);
            const QVariantMap& properties = state.devices[path];
            if (member == QLatin1String("GetAll"))
                return reply({properties});
            // The first argument is the interface name, which is not looked at; the second is the
            // property. A missing argument gives an empty name.
            const QString name = args.value(1).toString();
            if (!properties.contains(name))
                return fail(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), name);
            // Get answers with a D-Bus variant. Without the QDBusVariant wrapper the value would
            // go out under its own type.
            return reply({QVariant::fromValue(QDBusVariant(properties.value(name)))});
        }
        if (path == rootPath && member == QLatin1String("EnumerateDevices")) {
            state.calls << member;
            if (takeFailure(member, failure))
                return fail(failure.errorName, failure.message);
            QList<QDBusObjectPath> paths;
            for (const QString& device : qAsConst(state.order))
                paths << QDBusObjectPath(device);
            return reply({QVariant::fromValue(paths)});
        }
        // D-Bus allows a method call without an interface, so an empty one is accepted.
        if (message.interface() != deviceInterface && !message.interface().isEmpty())
            return false;
        if (!state.devices.contains(path))
            return fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), path);
        // A reference, so that mounting and unmounting change the stored properties and later
        // property reads show the new state.
        QVariantMap& properties = state.devices[path];
        if (member == QLatin1String("FilesystemMount")) {
            // Logged before the failure check, so refused calls are counted too. Options "a" and
            // "b" appear as "a,b".
            state.calls << QStringLiteral("FilesystemMount %1 %2 %3")
                               .arg(path, args.value(0).toString(), args.value(1).toStringList().join(','));
            if (takeFailure(member + QLatin1Char(' ') + path, failure))
                return fail(failure.errorName, failure.message);
            // The reported path leaves the root out: for device sdx1 and root /tmp/r the folder is
            // /tmp/r/media/sdx1, the answer /media/sdx1.
            const QString mountPath = QStringLiteral("/media/") + path.section(QLatin1Char('/'), -1);
            QDir().mkpath(state.root + mountPath);
            properties[QStringLiteral("DeviceIsMounted")] = true;
            properties[QStringLiteral("DeviceMountPaths")] = QStringList{mountPath};
            // With replyWithoutString the mount has still taken place; only the path is missing
            // from the answer.
            return reply(state.replyWithoutString ? QVariantList() : QVariantList{mountPath});
        }
        if (member == QLatin1String("FilesystemUnmount")) {
            state.calls << QStringLiteral("FilesystemUnmount %1").arg(path);
            if (takeFailure(member + QLatin1Char(' ') + path, failure))
                return fail(failure.errorName, failure.message);
            // mid(1) drops the leading slash, otherwise QDir would take the path as absolute and
            // not look below the root. rmdir removes empty folders only, so one that holds files
            // stays.
            for (const QString& mountPath :
                 properties.value(QStringLiteral("DeviceMountPaths")).toStringList())
                QDir(state.root).rmdir(mountPath.mid(1));
            properties[QStringLiteral("DeviceIsMounted")] = false;
            properties[QStringLiteral("DeviceMountPaths")] = QStringList();
            return reply({});
        }
        return fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
    }
};

} // namespace

// The public slots are the methods of the control interface, so renaming one or changing its
// arguments changes what callers on the bus must send. main also calls AddPartition directly.
class Control : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qm25.FakeUDisksControl")
public:
    explicit Control(QDBusConnection bus) : m_bus(bus) {}

public slots:
    // Forgets every device, failure and call; mounts go below root from now on.
    void Reset(const QString& root)
    {
        state = State();
        state.root = root;
        m_bus.registerService(service);
    }
    void AddDevice(const QString& path, const QVariantMap& properties, bool announce)
    {
        // Adding a known path again replaces its properties but keeps its place in the order.
        if (!state.devices.contains(path))
            state.order << path;
        state.devices[path] = properties;
        if (announce)
            Announce(QStringLiteral("DeviceAdded"), path);
    }
    // An accepted partition (vfat, 8 GiB, labelled MUSIC) on the removable drive "sdx", which is
    // added with the first partition; the overrides replace the defaults.
    void AddPartition(const QString& name, const QVariantMap& overrides, bool announce)
    {
        // The drive is added without a signal, even when the partition is announced. If it was
        // removed, the next partition brings it back.
        const QString drive = devicePath(QStringLiteral("sdx"));
        if (!state.devices.contains(drive))
            AddDevice(drive,
                      {{QStringLiteral("DeviceIsDrive"), true},
                       {QStringLiteral("DeviceIsSystemInternal"), false},
                       {QStringLiteral("NativePath"), QStringLiteral("/sys/devices/usb3/sdx")}},
                      false);
        // The shift is done in 64 bits, since 8 << 30 = 8589934592 does not fit an int.
        QVariantMap properties{
            {QStringLiteral("NativePath"), QStringLiteral("/sys/devices/platform/usb3/block/sdx/") + name},
            {QStringLiteral("IdType"), QStringLiteral("vfat")},
            {QStringLiteral("IdLabel"), QStringLiteral("MUSIC")},
            {QStringLiteral("DeviceIsPartition"), true},
            {QStringLiteral("DeviceIsMounted"), false},
            {QStringLiteral("DeviceMountPaths"), QStringList()},
            {QStringLiteral("PartitionSlave"), QVariant::fromValue(QDBusObjectPath(drive))},
            {QStringLiteral("PartitionType"), QStringLiteral("0x0c")},
            {QStringLiteral("PartitionSize"), qulonglong(8) << 30},
        };
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            properties[it.key()] = it.value();
        AddDevice(devicePath(name), properties, announce);
    }
    void SetProperty(const QString& path, const QString& name, const QDBusVariant& value)
    {
        // The value is stored unwrapped, as Get wraps it again. No signal is sent; Announce does
        // that.
        state.devices[path][name] = value.variant();
    }
    // The object vanishes, as when a drive is pulled out.
    void RemoveDevice(const QString& path, bool announce)
    {
        // Removed before the signal goes out, so a client that asks about the device on hearing it
        // gets UnknownObject. A mounted folder stays on disk.
        state.devices.remove(path);
        state.order.removeAll(path);
        if (announce)
            Announce(QStringLiteral("DeviceRemoved"), path);
    }
    void Announce(const QString& signal, const QString& path)
    {
        QDBusMessage message = QDBusMessage::createSignal(rootPath, daemonInterface, signal);
        message << QVariant::fromValue(QDBusObjectPath(path));
        m_bus.send(message);
    }
    // The next `times` calls of the method (on the path, when given) answer with the error;
    // -1 fails every call.
    void Fail(const QString& method, const QString& path, const QString& errorName, const QString& message,
              int times)
    {
        // The key must match what takeFailure is asked for: EnumerateDevices is looked up by its
        // name alone, mount and unmount by name, space and path. Setting a key again replaces its
        // error and count.
        state.failures[path.isEmpty() ? method : method + QLatin1Char(' ') + path] =
            Failure{errorName, message, times};
    }
    void SetReplyWithoutString(bool on) { state.replyWithoutString = on; }
    // Gives up "org.freedesktop.UDisks", as if the daemon were not installed.
    void GoAway() { m_bus.unregisterService(service); }
    QStringList Calls() const { return state.calls; }

private:
    QDBusConnection m_bus;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        QTextStream(stderr) << "fake_udisks: no bus: " << bus.lastError().message() << "\n";
        return 1;
    }
    Devices devices;
    Control control(bus);
    const QStringList arguments = app.arguments();
    // Options are read in pairs of name and value.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& option = arguments.at(i);
        const QString& value = arguments.at(i + 1);
        if (option == QLatin1String("--root")) {
            state.root = value;
        } else if (option == QLatin1String("--partition")) {
            // Only the first colon separates: "sdx1:My:Disk" gives the name sdx1 and the label
            // "My:Disk". Without a label the default one stays.
            const QString name = value.section(QLatin1Char(':'), 0, 0);
            const QString label = value.section(QLatin1Char(':'), 1);
            control.AddPartition(name, label.isEmpty() ? QVariantMap() : QVariantMap{{"IdLabel", label}},
                                 false);
        } else {
            QTextStream(stderr) << "fake_udisks: unknown option " << option << "\n";
            return 2;
        }
    }
    // The objects are registered before the names, so a client that sees a name finds its object
    // there. SubPath extends the virtual object to all paths below rootPath.
    if (!bus.registerVirtualObject(rootPath, &devices, QDBusConnection::SubPath) ||
        !bus.registerObject(QStringLiteral("/control"), &control, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.qm25.FakeUDisksControl")) || !bus.registerService(service)) {
        QTextStream(stderr) << "fake_udisks: " << bus.lastError().message() << "\n";
        return 1;
    }
    // Printed once both names are owned, so a parent process can wait for this line. endl flushes
    // it, which matters when stdout is a pipe.
    QTextStream(stdout) << "ready" << Qt::endl;
    return app.exec();
}

#include "main.moc"
