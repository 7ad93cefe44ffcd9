/*
 * Builds a LibrarianController on a hand-filled state map and lets tests script how each unmount
 * answers. A test picks the fake's behaviour, shows a drive as a device row or makes it current,
 * starts its action and then polls the controller's properties until they settle. The deck and
 * recorder properties and the first drive have to exist before the controller is created. At the
 * end, jobs are cancelled and a running ejection is waited out before the controller is detached,
 * since the ejection works through both.
 */
#pragma once

// The library controller with its devices controller over a fake hot-plugger and real
// temporary drives: the fixture of the ejection and device-switch tests.
#include "library/tests/JobTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"

#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianController.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/host/veyDeviceManager.h"
#include "library/jobs/ChangeCurrentDeviceJob.h"
#include "library/jobs/EjectDriveJob.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "library/models/DeviceFilterModel.h"
#include "library/models/DeviceModel.h"
#include "network/nfs/veyNfs.h"
#include "engine/root/TesselTimer.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StringTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>

#include <gtest/gtest.h>

#include <thread>

namespace drivetest {

using namespace std::chrono_literals;
using jobtest::TestJob;
using jobtest::waitUntil;

// The storage layer as the ejection sees it: unmounts answer as scripted.
class FakeHotPlugger : public veyDeviceHotPlugger
{
public:
    // The return value says only whether the unmount was started; its outcome comes as a
    // notification. Refuses returns false and notifies nobody, Silent returns true and notifies
    // nobody, and the other two return true after notifying.
    enum class Unmount
    {
        Removes,
        Refuses, // the unmount cannot be started
        Fails,   // reported as failed
        Silent,  // started, and never reported
    };
    // Atomic, so a test can change the answer or read the count while another thread is
    // unmounting. Refused calls are counted too.
    std::atomic<Unmount> behaviour{Unmount::Removes};
    std::atomic<int> unmounts{0};

    bool unmountAndUnRegisterDevice(const QString& root) override
    {
        ++unmounts;
        switch (behaviour.load()) {
        case Unmount::Refuses:
            return false;
        case Unmount::Silent:
            return true;
        case Unmount::Fails:
            notifyObserversDeviceEjectionFailed(root);
            return true;
        case Unmount::Removes:
            break;
        }
        // The drive leaves the mounted devices before the removal is announced, so an observer
        // that looks them up in response no longer finds it.
        removeMountedDevice(root);
        notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_REMOVED, root);
        return true;
    }
};

class DriveEjectionTest : public testsupport::LibraryTest
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        LibraryTest::SetUp();
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                            StateValue::makeIntegerWithDefault(2, 0, 4), true);
        // Decks count from 1 in the paths, as in "/Engine/Deck2/Track/SongLoadingFailed", and the
        // loop covers the two decks configured above.
        for (int deck = 1; deck <= 2; ++deck) {
            map->createProperty(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck),
                                StateValue::makeStringValue(""), true);
            map->createProperty(QStringLiteral("/Engine/Deck%1/Unload").arg(deck),
                                StateValue::makeActionTriggerValue("-", "+"), true);
            for (const char* report : {"SongLoadingComplete", "SongLoadingFailed"})
                map->createProperty(
                    QStringLiteral("/Engine/Deck%1/Track/%2").arg(deck).arg(QLatin1String(report)),
                    StateValue::makeActionTriggerValue("-", "+"), true);
        }
        map->createProperty(QByteArray("/Engine/Deck1/Sampler/Pad3/SamplePath"),
                            StateValue::makeStringValue(""), true);
        map->createProperty(QByteArray("/Engine/Mixer/Recorder/Abort"),
                            StateValue::makeActionTriggerValue("-", "+"), true);
        map->createProperty(QByteArray("/Engine/Mixer/Recorder/Active"),
                            StateValue::makeTwoStateValue("Off", "On", false), true);
        usb1 = mount("usb1", "USB1");
        // An override can use the map and usb1 here, but client, jobs and controller are still
        // null.
        configure();
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        jobs = vey::makeRefcounted<JobController>(map);
        controller = LibrarianController::create(client.get(), map, {}, {}, m_librarian, jobs.get(),
                                                 QStringLiteral("Halcyon Library"), 1, {}, {});
        controller->attachHotPlugger(plugger);
        // Five pauses of 5 ms, an outcome limit of 50 ms and small attempt counts let even an
        // unmount that never reports end quickly. The timing is set through devices(), so the
        // controller must exist first.
        EjectDriveJob::Timing quick;
        quick.blockedPoll = quick.releasePause = quick.releaseRetry = quick.unmountRetry = quick.failedPoll =
            5ms;
        quick.unmountOutcome = 50ms;
        quick.releaseAttempts = 2;
        quick.unmountAttempts = 3;
        devices().setEjectionTiming(quick);
    }

    void TearDown() override
    {
        // The tests' receivers capture their locals.
        m_receivers.reset();
        // An ejection may still be running when a test ends. Its path turns empty once it is over,
        // and only then may the controller go; EXPECT lets the cleanup continue if the wait fails.
        if (jobs) {
            jobs->cancelAllJobs();
            EXPECT_TRUE(waitUntil([this] { return devices().ejectingDevicePath().isEmpty(); }));
        }
        controller->detach(true);
        controller.reset();
        jobs.reset();
        client.reset();
        LibraryTest::TearDown();
    }

    // More of the device configuration, before the library controller is made.
    virtual void configure() {}

    // The drive is a real folder known to both sides: the librarian gets it as a device with
    // databases, the plugger as a mounted device under the given name.
    QString mount(const char* folder, const char* name)
    {
        const QString root = QString::fromStdString(media(folder));
        QDir().mkpath(root);
        m_librarian->findOrAddDeviceWithDatabases(root.toStdString(), true);
        plugger->setMountedDevice(root, QString::fromLatin1(name));
        return root;
    }

    DevicesController& devices() const { return *controller->devicesController(); }
    static QByteArray own(const char* name)
    {
        return QByteArray("/Client/Librarian/DevicesController/") + name;
    }
    bool on(const QByteArray& path) const
    {
        auto translator = translatorCast<TwoStateTranslator>(map->findProperty(path));
        return translator && translator->state();
    }
    void setOn(const QByteArray& path, bool state)
    {
        translatorCast<TwoStateTranslator>(map->findProperty(path))->toggle(state);
    }
    // Uses the general translator, so it can read properties that are not strings; a missing one
    // gives an empty string.
    QString text(const QByteArray& path) const
    {
        vey::refptr<Translator> translator = translatorOf(map->findProperty(path).get());
        return translator ? translator->string() : QString();
    }
    void setText(const QByteArray& path, const QString& value)
    {
        translatorCast<StringTranslator>(map->findProperty(path))->setString(value);
    }
    int blockerShown() const
    {
        return translatorCast<IntegerTranslator>(map->findProperty(own("EjectionBlocker")))
            ->getUnnormalized();
    }
    // The five ejection properties are back at off, empty and 0.
    bool ejectionPropertiesReset() const
    {
        return !on(own("EjectionInProgress")) && !on(own("ForceEjection")) && !on(own("EjectionFailed")) &&
               blockerShown() == 0 && text(own("NameOfDeviceBeingEjected")).isEmpty();
    }
    bool ejectionEnded() const { return devices().ejectingDevicePath().isEmpty(); }
    void addEjectableRow(const QString& path)
    {
        using namespace DeviceModelRoles;
        // The short name comes from the folder, so the first drive's row is called "usb1" and not
        // "USB1", the name it was mounted under.
        devices().deviceModel().addDevice({{ShortName, lastPathComponent(path)},
                                           {Path, path},
                                           {Type, 1},
                                           {IsEjectable, true},
                                           {IsMigrated, false}});
    }
    static QString lastPathComponent(const QString& path) { return path.section('/', -1); }
    // The library's device of the first drive, shown as a row of the device model.
    std::shared_ptr<librarian::Device> shownDevice(QString& root)
    {
        // The row takes its path from the device itself, so both agree. If no device is found,
        // root stays unchanged, no row is added and the result is null.
        auto device = m_librarian->deviceForPath(usb1.toStdString());
        if (device) {
            root = QString::fromStdString(device->path());
            addEjectableRow(root);
        }
        return device;
    }

    // Lists the mounted drives as device rows, marks the drive migrated and switches to it.
    bool makeCurrent(const QString& path)
    {
        // The rows have to be listed first, as the migrated mark is set on the row with this path.
        // The switch counts as done once the path is current and IsSelectingDevice is off; false
        // means that the wait ran out.
        controller->handleDeviceChange();
        devices().deviceModel().setIsMigrated(path, true);
        devices().switchDevice(path);
        return waitUntil(
            [&] { return devices().currentDevicePath() == path && !on(own("IsSelectingDevice")); });
    }

    // Every job enqueued so far (the list trees' first reads among them) has ended.
    bool settleJobs()
    {
        // Each poll also runs pending events, so that work posted to this thread can proceed while
        // waiting. A missing job list counts as settled.
        return waitUntil([this] {
            QCoreApplication::processEvents();
            auto all = translatorCast<StringListTranslator>(map->findProperty(QByteArray("/Jobs/AllJobs")));
            return !all || all->entries().isEmpty();
        });
    }

    // The context of the tests' connections, gone before the senders.
    QObject* receivers() const { return m_receivers.get(); }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    std::unique_ptr<QObject> m_receivers = std::make_unique<QObject>();
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<JobController> jobs;
    // Created with the fixture and not reset in TearDown, so it outlives the controller it is
    // attached to.
    vey::refptr<FakeHotPlugger> plugger = vey::makeRefcounted<FakeHotPlugger>();
    vey::refptr<LibrarianController> controller;
    QString usb1;
};

} // namespace drivetest
