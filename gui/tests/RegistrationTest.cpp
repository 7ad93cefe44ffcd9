/*
 * Compiles small pieces of QML against the StateMap and Tessel modules and checks what C++ has
 * registered there. The fixture's create() puts the imports before a piece of text, builds the
 * object and keeps the error text, so a test looks at the object's properties or at the reason it
 * couldn't be made. Enumerations are read as int properties, uncreatable types are told from
 * unknown ones by their message, and creatable ones are made in QML. The last test goes the other
 * way and lets QML ask for the quit through the script root.
 */
#include "gui/tests/GuiTestSupport.h"

#include "gui/scriptroot/TesselScriptRoot.h"

#include "core/statetree/QObjProperty.h"
#include "core/statetree/StateValue.h"
#include "translators/TwoStateTranslator.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets an engine of its own, so context properties set in one don't reach another. The
// engine is a member and outlives the objects a test holds in local variables.
class Registration : public ::testing::Test
{
protected:
    // The QML text after the module imports; null with the errors in errorText.
    std::unique_ptr<QObject> create(const QByteArray& body)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.12\nimport StateMap 1.0\nimport Tessel 1.0\n" + body,
                          QUrl(QStringLiteral("inline.qml")));
        std::unique_ptr<QObject> object(component.create());
        // Replaced at each call, by an empty string on success, so a test has to look at errorText
        // before it calls create() again.
        errorText = component.errorString();
        return object;
    }

    QQmlEngine engine;
    QString errorText;
};

TEST_F(Registration, EnumerationsReadTheirValues)
{
    // A name QML can't resolve leaves an int property at 0, so the expected values, none of them
    // 0, can't come from a failed lookup.
    std::unique_ptr<QObject> object =
        create("QtObject {\n"
               "  property int controllerMode: QuitReasons.ControllerMode\n"
               "  property int reboot: QuitReasons.Reboot\n"
               "  property int retry: UIState.Retry\n"
               "  property int last: DeviceModelRoles.Last\n"
               "  property int shortName: DeviceModelRoles.ShortName\n"
               "  property int ready: RecordingViewStateController.Ready\n"
               "  property int failed: RecordingViewStateController.RecordingFailed\n"
               "}");
    ASSERT_TRUE(object) << errorText.toStdString();
    EXPECT_EQ(object->property("controllerMode").toInt(), 6);
    EXPECT_EQ(object->property("reboot").toInt(), 1);
    EXPECT_EQ(object->property("retry").toInt(), 2);
    EXPECT_EQ(object->property("last").toInt(), 278);
    EXPECT_EQ(object->property("shortName").toInt(), 257);
    EXPECT_EQ(object->property("ready").toInt(), 2);
    EXPECT_EQ(object->property("failed").toInt(), 9);
}

TEST_F(Registration, UncreatableTypesGiveTheirReasons)
{
    struct Case
    {
        const char* body;
        const char* reason;
    };
    const Case cases[] = {
        {"QuitReasons {}", "Can't create an enum."},
        {"ITrackData {}", "ITrackData can't be created as it's a pure virtual class!"},
        {"QAbstractItemModel {}", "QAbstractItemModel can't be created as it's a pure virtual class!"},
        {"Translator {}", "Translators cannot be created"},
    };
    // The reason is searched for within errorText, since the engine puts the source name and
    // position around it. Finding it shows that the type was known and refused on purpose, which a
    // null object alone wouldn't tell.
    for (const Case& c : cases) {
        EXPECT_FALSE(create(c.body)) << c.body;
        EXPECT_TRUE(errorText.contains(QLatin1String(c.reason))) << errorText.toStdString();
    }
}

TEST_F(Registration, ViewInterfacesAreKnownToQmlButNotCreatable)
{
    for (const char* name :
         {"ViewsControllerInterface", "NavigationInterface", "QuickBrowserSourceMenuViewControllerInterface",
          "EmbeddedDJFxViewControllerInterface", "EmbeddedDJFxViewInterface",
          "SplashScreenControllerInterface", "SplashScreenViewModelInterface", "RecordingViewStateController",
          "TrackRenderer", "DrumPatternRenderer", "WifiController", "NetworkService", "TechnologyModel"}) {
        // The meta-type is looked up by its exact text, for instance "NavigationInterface*", so
        // the pointer type has to be registered under the same name that QML uses.
        EXPECT_NE(QMetaType::type((QByteArray(name) + '*').constData()), int(QMetaType::UnknownType)) << name;
        EXPECT_FALSE(create(QByteArray(name) + " {}")) << name;
        // An unknown name would fail to create as well; the engine's "is not a type" separates
        // that from a known type that can't be made.
        EXPECT_FALSE(errorText.contains(QLatin1String("is not a type"))) << errorText.toStdString();
    }
    EXPECT_FALSE(create("EmbeddedDJFxParameterInterface {}"));
    EXPECT_FALSE(errorText.contains(QLatin1String("is not a type"))) << errorText.toStdString();
}

TEST_F(Registration, SkinsCanDeclareTheStateAndWaveformItems)
{
    // One document holds them all, so a single type that is unknown, or can't be made with no
    // property set, turns the whole object null.
    std::unique_ptr<QObject> object = create("Item {\n"
                                             "  StateNode {}\n"
                                             "  StateProperty {}\n"
                                             "  QmlPropertyObserver {}\n"
                                             "  WaveFormItem {}\n"
                                             "  WaveFormPosition {}\n"
                                             "  WaveFormZoom {}\n"
                                             "  WaveFormSubItem {}\n"
                                             "  RiserCurve {}\n"
                                             "  WaveformOverviewView {}\n"
                                             "  HostModel {}\n"
                                             "}");
    EXPECT_TRUE(object) << errorText.toStdString();
}

TEST_F(Registration, EveryTypeOfTheModuleCanBeNamedInASkin)
{
    // What the player hands to QML: a skin names these as property types and cannot make them.
    const char* handedOver[] = {"ITrackData",
                                "QAbstractItemModel",
                                "QItemSelectionModel",
                                "TesselWindowHandler",
                                "TrackRenderer",
                                "LibrarianCollectionModel",
                                "ListsModel",
                                "DeviceModel",
                                "LibrarianCollectionController",
                                "PreparelistController",
                                "LibrarianController",
                                "FileBrowserController",
                                "RekordBoxImportJobController",
                                "ListsController",
                                "ITunesController",
                                "SeratoController",
                                "TraktorController",
                                "RekordBoxController",
                                "ZoneOutController",
                                "DevicesController",
                                "FilterBoxController",
                                "TrackDeckControlLoadWorker",
                                "JobController",
                                "HotPlugger",
                                "Cx700Controller",
                                "AbstractCollectionController",
                                "AbstractCollectionModel",
                                "AbstractDatabaseModel",
                                "NetworkApplicationVersionObserver",
                                "ViewsControllerInterface",
                                "NavigationInterface",
                                "QuickBrowserSourceMenuViewControllerInterface",
                                "EmbeddedDJFxViewControllerInterface",
                                "EmbeddedDJFxParameterInterface",
                                "EmbeddedDJFxViewInterface",
                                "SplashScreenControllerInterface",
                                "SplashScreenViewModelInterface",
                                "RecordingViewStateController"};
    for (const char* name : handedOver) {
        SCOPED_TRACE(name);
        // Each name is tried in two places: as a property type, which must compile, for example
        // "QtObject { property ITrackData value: null }", and as an object, which must be refused.
        // null is enough as the value, so no instance is needed.
        EXPECT_TRUE(create(QByteArray("QtObject { property ") + name + " value: null }"))
            << errorText.toStdString();
        EXPECT_FALSE(create(QByteArray(name) + " {}"));
        EXPECT_FALSE(errorText.contains(QLatin1String("is not a type"))) << errorText.toStdString();
    }

    // What a skin makes itself: each of the module's thirteen creatable types, known by name to
    // QML and, through its pointer, to QVariant.
    const std::pair<const char*, const char*> creatable[] = {
        {"WaveFormItem", "WaveFormItem*"},
        {"WaveFormPosition", "WaveFormPositionItem*"},
        {"WaveFormZoom", "WaveFormZoomItem*"},
        {"WaveFormSubItem", "WaveFormSubItem*"},
        {"RiserCurve", "RiserCurveItem*"},
        {"WaveformOverviewView", "WaveformOverviewItem*"},
        {"HierarchyFilterModel", "HierarchyFilterModel*"},
        {"FolderModel", "FolderModel*"},
        {"HumanizedSortModel", nullptr}, // shown to QML as the sort proxy it is
        {"QmlMidiDeviceObject", "QmlMidiDeviceObject*"},
        {"QmlMidiDeviceObjectObserver", "QmlMidiDeviceObjectObserver*"},
        {"HostModel", "veyNetworkExchange::HostModel*"},
        {"TesselHasSubDirTester", "TesselHasSubDirTester*"},
    };
    // The QML name and the C++ pointer name can differ, as with WaveFormPosition and
    // WaveFormPositionItem*, so a row carries both.
    for (const auto& [qmlName, pointerName] : creatable) {
        SCOPED_TRACE(qmlName);
        std::unique_ptr<QObject> made = create(QByteArray("Item { ") + qmlName + " { objectName: 'made' } }");
        ASSERT_TRUE(made) << errorText.toStdString();
        QObject* child = made->findChild<QObject*>(QStringLiteral("made"));
        ASSERT_TRUE(child);
        // A null pointer name ends the row here: the type has been made in QML, and no lookup by
        // C++ name follows.
        if (!pointerName)
            continue;
        const int type = QMetaType::type(pointerName);
        ASSERT_NE(type, int(QMetaType::UnknownType));
        // QVariant takes the address of the value, and the value here is a pointer, hence &child.
        // Getting the same QObject* back works because the registered type is known as a pointer
        // to a QObject.
        EXPECT_EQ(QVariant(type, &child).value<QObject*>(), child);
    }

    // The state tree's list models, fed by a state property that the program hands over.
    {
        vey::refptr<TesselStateMap> map = statetreetest::makeMap();
        vey::refptr<Property> list = map->findProperty("/Test/Registration/List");
        list->setState(StateValue::makeSelectableStringList({"One", "Two"}, 0, 0, {1}, false));
        // The wrapper makes the property available to QML as a QObject. It lives on the stack and
        // is declared before models, so the models that use it are destroyed first.
        QObjProperty wrapper(list, nullptr);
        // The name has to be set before create(), whose bindings read it while the object is
        // built.
        engine.rootContext()->setContextProperty(QStringLiteral("listProperty"), &wrapper);
        // The aliases make the two models readable from C++. The Repeater's delegate copies the
        // role selected into chosen, and rows.count is tested first, so itemAt(1) isn't asked for
        // before the second row exists.
        std::unique_ptr<QObject> models = create(
            "Item {\n"
            "  property alias plain: plainModel\n"
            "  property alias selectable: selectableModel\n"
            "  StringListTranslatorPropertyModel { id: plainModel; stateProperty: listProperty }\n"
            "  SelectableStringListTranslatorPropertyModel { id: selectableModel; stateProperty: "
            "listProperty }\n"
            "  Repeater { id: rows; model: selectableModel; Item { property bool chosen: selected } }\n"
            "  property bool secondChosen: rows.count === 2 && rows.itemAt(1).chosen\n"
            "}");
        ASSERT_TRUE(models) << errorText.toStdString();
        auto* plain = qobject_cast<QAbstractItemModel*>(models->property("plain").value<QObject*>());
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->rowCount(), 2);
        EXPECT_EQ(plain->metaObject()->className(), QByteArray("StringListTranslatorPropertyModel"));
        EXPECT_TRUE(models->property("secondChosen").toBool());
        // The engine outlives this block and the wrapper doesn't, so the name is taken off the
        // context before the wrapper goes.
        engine.rootContext()->setContextProperty(QStringLiteral("listProperty"), nullptr);
    }

    // The values it reads by name.
    std::unique_ptr<QObject> values = create("QtObject {\n"
                                             "  property int into: InsertListOptions.Into\n"
                                             "  property int after: InsertListOptions.After\n"
                                             "  property int keySync: RemoteDeckPickerContext.KeySync\n"
                                             "  property int trackNumber: SpecialTrackFlags.ShowTrackNumber\n"
                                             "  property int fetching: SpecialCategoryFlags.Fetching\n"
                                             "  property int manual: TrackLoadSource.Manual\n"
                                             "  property int autoPlay: TrackLoadSource.AutoPlay\n"
                                             "}");
    ASSERT_TRUE(values) << errorText.toStdString();
    EXPECT_EQ(values->property("into").toInt(), 1);
    EXPECT_EQ(values->property("after").toInt(), 2);
    EXPECT_EQ(values->property("keySync").toInt(), 2);
    EXPECT_EQ(values->property("trackNumber").toInt(), 2);
    EXPECT_EQ(values->property("fetching").toInt(), 1);
    EXPECT_EQ(values->property("manual").toInt(), 4);
    EXPECT_EQ(values->property("autoPlay").toInt(), 2);
}

TEST_F(Registration, QmlQuitsThroughTheScriptRootWithAReason)
{
    guitest::SysRoot sysRoot;
    // A different reason is stored first, so "Reboot" in the file below must come from the QML
    // call.
    QuitReasons::setReason(QuitReasons::Poweroff);
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<Property> quit = map->createProperty(
        QByteArray("/Client/Quit"), StateValue::makeTwoStateValue("Off", "On", false), false);
    vey::refptr<TesselScriptRoot> root = vey::makeRefcounted<TesselScriptRoot>(map, nullptr, nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("Tessel"), root.get());

    // onCompleted runs inside create(), so by the time the object is returned quit() has been
    // called and the checks need no waiting. A path without its leading '/' gives null, while the
    // absolute one gives the property.
    std::unique_ptr<QObject> object =
        create("QtObject {\n"
               "  property bool relative: Tessel.getProperty('Client/Quit') === null\n"
               "  property string path: Tessel.getProperty('/Client/Quit').path\n"
               "  Component.onCompleted: Tessel.quit(QuitReasons.Reboot, true)\n"
               "}");
    ASSERT_TRUE(object) << errorText.toStdString();
    EXPECT_TRUE(object->property("relative").toBool());
    EXPECT_EQ(object->property("path").toString(), QStringLiteral("/Client/Quit"));
    QFile file(QuitReasons::reasonFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the enumerator's name, not its number.
    EXPECT_EQ(file.readAll(), QByteArray("Reboot"));
    EXPECT_TRUE(root->bypassQuitFilter());
    EXPECT_TRUE(translatorCast<TwoStateTranslator>(quit)->state());
    // The reason isn't tied to an object of this test, so it is set back for whatever runs next in
    // the process.
    QuitReasons::setReason(QuitReasons::Poweroff);
}

} // namespace
