#include "gui/registration/TesselTypes.h"
#include "core/util/veyMimeData.h"
#include "gui/scriptroot/TesselHasSubDirTester.h"
#include "gui/scriptroot/TesselWindowHandler.h"
#include "gui/views/RecordingViewStateController.h"
#include "gui/views/ViewsController.h"

#include "gui/registration/SkinEnumerations.h"
#include "gui/registration/StreamingUIState.h"
#include "gui/scriptroot/QmlMidiDeviceObject.h"
#include "gui/scriptroot/QuitReasons.h"
#include "gui/scriptroot/TesselScriptRoot.h"
#include "gui/waveform/WaveformRegistration.h"
#include "streaming/api/CatalogueRecords.h"
#include "translators/StringListTranslatorPropertyModel.h"

#include "core/qml/StateMapQmlTypes.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/deck/track/TrackDeckControlLoadWorker.h"
#include "gui/application/WifiController.h"
#include "gui/scriptroot/DrumPatternRenderer.h"
#include "library/controllers/AbstractCollectionController.h"
#include "library/controllers/BrowserSourceController.h"
#include "library/controllers/Cx700Controller.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/FileBrowserController.h"
#include "library/controllers/FilterBoxController.h"
#include "library/controllers/ITunesController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsController.h"
#include "library/controllers/NetworkApplicationVersionObserver.h"
#include "library/controllers/PreparelistController.h"
#include "library/controllers/RekordBoxController.h"
#include "library/controllers/RekordBoxImportJobController.h"
#include "library/controllers/SeratoController.h"
#include "library/controllers/TraktorController.h"
#include "library/controllers/ZonePlayerController.h"
#include "library/jobs/JobController.h"
#include "library/models/AbstractCollectionModel.h"
#include "library/models/AbstractDatabaseModel.h"
#include "library/models/DeviceModel.h"
#include "library/models/FolderModel.h"
#include "library/models/HierarchyFilterModel.h"
#include "library/models/HumanizedSortModel.h"
#include "library/models/LibrarianCollectionModel.h"
#include "library/models/ListsModel.h"
#include "network/discovery/Host.h"
#include "network/exchange/HostModel.h"
#include "network/exchange/ServiceFilteredHostModel.h"
#include "streaming/renderers/TrackRenderer.h"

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
    registerStringListModelQmlTypes();

    qRegisterMetaType<QuitReasons::Reason>("QuitReasons::Reason");
    qRegisterMetaType<QuitReasons::Reason>("QuitReasons");
    qmlRegisterUncreatableMetaObject(QuitReasons::staticMetaObject, "Tessel", 1, 0, "QuitReasons",
                                     QStringLiteral("Can't create an enum."));

    // What a skin makes itself: the waveform items, the browser's list models, the MIDI device
    // objects and the host list; the folder tester follows with the view interfaces.
    registerWaveformQmlTypes();
    qmlRegisterType<HierarchyFilterModel>("Tessel", 1, 0, "HierarchyFilterModel");
    // The file browser lists folders with it.
    qmlRegisterType<FolderModel>("Tessel", 1, 0, "FolderModel");
    qmlRegisterType<HumanizedSortModel>("Tessel", 1, 0, "HumanizedSortModel");
    // A drag's payload, filled by the skin and handed to the list it is dropped on.
    qmlRegisterType<veyMimeData>("Tessel", 1, 0, "MimeData");
    // The skin's colours, made once per screen rather than once per item.
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/Skins/EmbeddedCommon/SchemeColours.qml")), "Tessel", 1,
                             0, "SchemeColours");
    qmlRegisterType<QmlMidiDeviceObject>("Tessel", 1, 0, "QmlMidiDeviceObject");
    qmlRegisterType<QmlMidiDeviceObjectObserver>("Tessel", 1, 0, "QmlMidiDeviceObjectObserver");
    veyNetworkExchange::registerHostModelQmlType();

    uncreatable<ITrackData>("ITrackData", pureVirtual("ITrackData"));
    uncreatable<QAbstractItemModel>("QAbstractItemModel", pureVirtual("QAbstractItemModel"));
    uncreatable<QItemSelectionModel>("QItemSelectionModel", pureVirtual("QItemSelectionModel"));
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
    uncreatable<DrumPatternRenderer>("DrumPatternRenderer");
    uncreatable<WifiController>("WifiController");
    uncreatable<NetworkService>("NetworkService");
    uncreatable<TechnologyModel>("TechnologyModel");
    // Each view interface's pointer type goes by its declared name, right before the class.
    qRegisterMetaType<ViewsControllerInterface*>("ViewsControllerInterface*");
    uncreatable<ViewsControllerInterface>("ViewsControllerInterface");
    qRegisterMetaType<NavigationInterface*>("NavigationInterface*");
    uncreatable<NavigationInterface>("NavigationInterface");
    qRegisterMetaType<BrowserSource::ControllerInterface*>("BrowserSource::ControllerInterface*");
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

    registerStreamingMetaTypes();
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
