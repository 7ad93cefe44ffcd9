#include "registration/TesselTypes.h"
#include "scriptroot/TesselHasSubDirTester.h"
#include "scriptroot/TesselWindowHandler.h"
#include "views/RecordingViewStateController.h"
#include "views/ViewsController.h"

#include "registration/SkinEnumerations.h"
#include "registration/StreamingUIState.h"
#include "scriptroot/QmlMidiDeviceObject.h"
#include "scriptroot/QuitReasons.h"
#include "scriptroot/TesselScriptRoot.h"
#include "waveform/WaveformRegistration.h"

#include "controllers/AbstractCollectionController.h"
#include "controllers/Cx700Controller.h"
#include "controllers/DevicesController.h"
#include "controllers/FileBrowserController.h"
#include "controllers/FilterBoxController.h"
#include "controllers/ITunesController.h"
#include "controllers/LibrarianCollectionController.h"
#include "controllers/LibrarianController.h"
#include "controllers/ListsController.h"
#include "controllers/NetworkApplicationVersionObserver.h"
#include "controllers/PreparelistController.h"
#include "controllers/RekordBoxController.h"
#include "controllers/RekordBoxImportJobController.h"
#include "controllers/SeratoController.h"
#include "controllers/TraktorController.h"
#include "controllers/ZonePlayerController.h"
#include "deck/track/ITrackData.h"
#include "deck/track/TrackDeckControlLoadWorker.h"
#include "discovery/Host.h"
#include "exchange/HostModel.h"
#include "exchange/ServiceFilteredHostModel.h"
#include "hotplug/veyDeviceHotPlugger.h"
#include "jobs/JobController.h"
#include "models/AbstractCollectionModel.h"
#include "models/AbstractDatabaseModel.h"
#include "models/DeviceModel.h"
#include "models/FolderModel.h"
#include "models/LibrarianCollectionModel.h"
#include "models/ListsModel.h"
#include "qml/StateMapQmlTypes.h"
#include "renderers/TrackRenderer.h"

#include <ThreadWeaver/JobInterface>

#include <QItemSelectionModel>
#include <QMap>
#include <QMetaType>
#include <QVariant>
#include <QVector>
#include <QtQml>

#include <cstdint>
#include <string>
#include <utility>

using ItemDataMap = QMap<int, QVariant>;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(vey::refptr<ITrackData>)
Q_DECLARE_METATYPE(vey::refptr<LibrarianController>)
Q_DECLARE_METATYPE(ThreadWeaver::JobInterface*)

namespace {

template <class T> void uncreatable(const char* name, const QString& reason = QString())
{
    qmlRegisterUncreatableType<T>("Tessel", 1, 0, name, reason);
}

QString pureVirtual(const char* name)
{
    return QStringLiteral("%1 can't be created as it's a pure virtual class!").arg(QLatin1String(name));
}

void registerOnce()
{
    registerStateMapQmlTypes();

    qRegisterMetaType<QuitReasons::Reason>("QuitReasons::Reason");
    qRegisterMetaType<QuitReasons::Reason>("QuitReasons");
    qmlRegisterUncreatableMetaObject(QuitReasons::staticMetaObject, "Tessel", 1, 0, "QuitReasons",
                                     QStringLiteral("Can't create an enum."));

    registerWaveformQmlTypes();
    veyNetworkExchange::registerHostModelQmlType();

    uncreatable<ITrackData>("ITrackData", pureVirtual("ITrackData"));
    uncreatable<QAbstractItemModel>("QAbstractItemModel", pureVirtual("QAbstractItemModel"));
    uncreatable<QItemSelectionModel>("QItemSelectionModel", pureVirtual("QItemSelectionModel"));
    qmlRegisterType<QmlMidiDeviceObject>("Tessel", 1, 0, "QmlMidiDeviceObject");
    qmlRegisterType<QmlMidiDeviceObjectObserver>("Tessel", 1, 0, "QmlMidiDeviceObjectObserver");
    uncreatable<LibrarianCollectionModel>("LibrarianCollectionModel");
    uncreatable<ListsModel>("ListsModel");
    uncreatable<DeviceModel>("DeviceModel");
    uncreatable<LibrarianCollectionController>("LibrarianCollectionController");
    uncreatable<PreparelistController>("PreparelistController");
    uncreatable<LibrarianController>("LibrarianController");
    uncreatable<FileBrowserController>("FileBrowserController");
    uncreatable<RekordBoxImportJobController>("RekordBoxImportJobController");
    uncreatable<ListsController>("ListsController");
    uncreatable<ITunesController>("ITunesController");
    uncreatable<SeratoController>("SeratoController");
    uncreatable<TraktorController>("TraktorController");
    uncreatable<RekordBoxController>("RekordBoxController");
    uncreatable<ZonePlayerController>("ZoneOutController");
    uncreatable<DevicesController>("DevicesController");
    uncreatable<FilterBoxController>("FilterBoxController");
    uncreatable<TrackDeckControlLoadWorker>("TrackDeckControlLoadWorker");
    for (const auto& [meta, name] :
         {std::make_pair(&InsertListOptions::staticMetaObject, "InsertListOptions"),
          std::make_pair(&RemoteDeckPickerContext::staticMetaObject, "RemoteDeckPickerContext"),
          std::make_pair(&SpecialTrackFlags::staticMetaObject, "SpecialTrackFlags"),
          std::make_pair(&SpecialCategoryFlags::staticMetaObject, "SpecialCategoryFlags"),
          std::make_pair(&TrackLoadSource::staticMetaObject, "TrackLoadSource")})
        qmlRegisterUncreatableMetaObject(*meta, "Tessel", 1, 0, name, QString());
    uncreatable<JobController>("JobController");
    uncreatable<veyDeviceHotPlugger>("HotPlugger");
    uncreatable<Cx700Controller>("Cx700Controller");
    uncreatable<AbstractCollectionController>("AbstractCollectionController");
    uncreatable<AbstractCollectionModel>("AbstractCollectionModel");
    uncreatable<AbstractDatabaseModel>("AbstractDatabaseModel");
    qmlRegisterUncreatableMetaObject(DeviceModelRoles::staticMetaObject, "Tessel", 1, 0, "DeviceModelRoles",
                                     QString());
    uncreatable<NetworkApplicationVersionObserver>("NetworkApplicationVersionObserver");
    uncreatable<TesselWindowHandler>("TesselWindowHandler");
    uncreatable<TrackRenderer>("TrackRenderer");
    // Each view interface's pointer type goes by its declared name, right before the class.
    qRegisterMetaType<ViewsControllerInterface*>("ViewsControllerInterface*");
    uncreatable<ViewsControllerInterface>("ViewsControllerInterface");
    qRegisterMetaType<NavigationInterface*>("NavigationInterface*");
    uncreatable<NavigationInterface>("NavigationInterface");
    qRegisterMetaType<QuickBrowserSourceMenuViewControllerInterface*>(
        "QuickBrowserSourceMenuViewControllerInterface*");
    uncreatable<QuickBrowserSourceMenuViewControllerInterface>(
        "QuickBrowserSourceMenuViewControllerInterface");
    qRegisterMetaType<EmbeddedDJFxViewControllerInterface*>("EmbeddedDJFxViewControllerInterface*");
    uncreatable<EmbeddedDJFxViewControllerInterface>("EmbeddedDJFxViewControllerInterface");
    uncreatable<EmbeddedDJFxParameterInterface>("EmbeddedDJFxParameterInterface");
    qRegisterMetaType<EmbeddedDJFxViewInterface*>("EmbeddedDJFxViewInterface*");
    uncreatable<EmbeddedDJFxViewInterface>("EmbeddedDJFxViewInterface");
    qRegisterMetaType<SplashScreenControllerInterface*>("SplashScreenControllerInterface*");
    uncreatable<SplashScreenControllerInterface>("SplashScreenControllerInterface");
    qRegisterMetaType<SplashScreenViewModelInterface*>("SplashScreenViewModelInterface*");
    uncreatable<SplashScreenViewModelInterface>("SplashScreenViewModelInterface");
    qRegisterMetaType<RecordingViewStateController*>("RecordingViewStateController*");
    uncreatable<RecordingViewStateController>("RecordingViewStateController");
    qmlRegisterType<TesselHasSubDirTester>("Tessel", 1, 0, "TesselHasSubDirTester");
    // The file browser lists folders with it.
    qmlRegisterType<FolderModel>("Tessel", 1, 0, "FolderModel");
    qRegisterMetaType<TesselHasSubDirTester::Result>("TesselHasSubDirTester::Result");

    qRegisterMetaType<vey::refptr<veyDiscoverer::Host>>("vey::refptr<veyDiscoverer::Host>");
    veyNetworkExchange::registerNetworkExchangeTypes();

    qRegisterMetaType<DeviceModelRoles::Role>("DeviceModelRoles::Role");
    qRegisterMetaType<QItemSelectionModel::SelectionFlag>("QItemSelectionModel::SelectionFlag");
    qRegisterMetaType<Qt::SortOrder>("Qt::SortOrder");
    qRegisterMetaTypeStreamOperators<Qt::SortOrder>("Qt::SortOrder");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<qlonglong>("int64_t");
    qRegisterMetaType<uint>("uint32_t");
    qRegisterMetaType<QVector<float>>();
    qRegisterMetaType<QVector<int>>();
    // Both spellings are in use by callers; they name one type.
    qRegisterMetaType<ItemDataMap>("QMap<int,QVariant>");
    qRegisterMetaType<ItemDataMap>("QMap<int, QVariant>>");
    qRegisterMetaType<ItemDataMap>("ItemDataMap");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    qRegisterMetaType<QVariantMap>("QMap<QString,QVariant>");
    qRegisterMetaType<QVector<qlonglong>>("QVector<int64_t>");
    qRegisterMetaType<QVector<unsigned char>>("QVector<unsigned char>");
    qRegisterMetaType<vey::refptr<ITrackData>>("vey::refptr<ITrackData>");
    qRegisterMetaType<vey::refptr<LibrarianController>>("vey::refptr<LibrarianController>");
    qRegisterMetaType<ThreadWeaver::JobInterface*>("ThreadWeaver::JobInterface*");
    qRegisterMetaType<vey::refptr<veyNfsDirectory>>("vey::refptr<veyNfsDirectory>");

    qRegisterMetaType<Streaming::UIState>("Streaming::UIState");
    qRegisterMetaType<Streaming::UIState>("UIState");
    qmlRegisterUncreatableMetaObject(Streaming::staticMetaObject, "Tessel", 1, 0, "UIState", QString());
}

} // namespace

void registerQmlTypes()
{
    static const bool done = (registerOnce(), true);
    Q_UNUSED(done)
}
