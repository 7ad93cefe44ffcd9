/*
 * Takes the program from the creation of its TesselApp through start-up and the event loop to
 * shutdown. The caller must already have made the QApplication and filled the parser, since run()
 * checks an option and enters the loop. Probes and value types are in place before startUp() is
 * called. Whether or not the start-up succeeds, control passes through the same shutdown, which
 * stops the garbage collector and then deletes the TesselApp.
 */
#include "app/shell/ApplicationRunner.h"

#include "gui/registration/TesselTypes.h"
#include "app/shell/TesselApp.h"
#include "app/shell/TesselApplication.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Device.h"
#include "core/refcount/GarbageCollection.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SerialThreadPool.h"

#include <QMetaType>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <vector>

// qRegisterMetaType and QVariant do not compile for a type without this declaration. The macro
// specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(std::shared_ptr<librarian::Track>)
Q_DECLARE_METATYPE(std::shared_ptr<librarian::PerformanceData>)
Q_DECLARE_METATYPE(std::shared_ptr<librarian::TrackCollection>)
Q_DECLARE_METATYPE(std::shared_ptr<librarian::List>)
Q_DECLARE_METATYPE(std::shared_ptr<librarian::DatabaseConnectionInterface>)
Q_DECLARE_METATYPE(std::shared_ptr<librarian::Device>)

void registerApplicationMetaTypes()
{
    // The text is the name under which Qt finds the type at run time, for instance for the
    // arguments of a queued signal, so it must match the spelling used there.
    qRegisterMetaType<std::shared_ptr<librarian::Track>>("LibrarianTrackPointer");
    qRegisterMetaType<std::shared_ptr<librarian::PerformanceData>>("LibrarianPerformanceDataPointer");
    qRegisterMetaType<std::shared_ptr<librarian::TrackCollection>>("LibrarianTrackCollectionPointer");
    qRegisterMetaType<std::shared_ptr<librarian::DatabaseConnectionInterface>>(
        "LibrarianDatabaseConnectionInterfacePointer");
    qRegisterMetaType<std::shared_ptr<librarian::List>>("LibrarianListPointer");
    qRegisterMetaType<std::shared_ptr<librarian::Device>>("LibrarianDevicePointer");
    // Qt adds the converter to a sequential iterable with the registration.
    qRegisterMetaType<std::vector<qlonglong>>("std::vector<qlonglong>");
    // A second name for the same C++ type; either one finds it.
    qRegisterMetaType<std::vector<qlonglong>>("VectorUniversalIds");
}

// A subclass may supply its own TesselApp here. The object passes to run(), which deletes it.
TesselApp* ApplicationRunner::createApplicationObject()
{
    return new TesselApp;
}

int ApplicationRunner::run()
{
    TesselApp* app = createApplicationObject();
    QThread::currentThread()->setObjectName(QStringLiteral("Main Thread"));

    veyFreezeDetector::Controller* detector = veyFreezeDetector::Controller::instance();
    app->mainProbe = veyFreezeDetector::createCounterProbe(detector, QStringLiteral("Main"));
    // The main thread's probe above is made in every run, the two pool probes only on request.
    if (isCommandLineOptionSet(QStringLiteral("freezeCheckThreadPools"))) {
        app->asyncProbe = veyFreezeDetector::createThreadPoolProbe(
            detector, QStringLiteral("AsyncSingleProbe"), serialThreadPool());
        app->mainPoolProbe = veyFreezeDetector::createThreadPoolProbe(
            detector, QStringLiteral("MainThreadPoolProbe"), QThreadPool::globalInstance());
    }

    // Must precede startUp(): a type looked up by name before its registration is not found.
    registerTesselTypes();
    registerApplicationMetaTypes();

    // Returned unchanged when startUp() fails, as the event loop is then never entered.
    int result = 1;
    if (app->startUp()) {
        if (app->stateMap() && application) {
            // The property is optional; without it the application simply gets no quit property.
            // The reference handed over is weak.
            if (app->stateMap()->hasProperty(QByteArray("/Client/Quit")))
                application->setQuitProperty(
                    vey::WeakRef<Property>(app->stateMap()->findProperty("/Client/Quit")));
        }
        result = QApplication::exec();
    }

    if (lcRoot().isInfoEnabled())
        qCInfo(lcRoot) << "Tessel shutting down...";
    // Comes before the TesselApp is deleted; instance() may be null.
    if (vey::GarbageCollection* collector = vey::GarbageCollection::instance())
        collector->shutdown();
    if (lcRoot().isInfoEnabled())
        qCInfo(lcRoot) << "Tessel shut down." << QStringLiteral("Return code %1").arg(result);

    delete app;
    return result;
}
