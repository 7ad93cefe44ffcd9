// The browser sources walked through the two navigation properties, and the quick menu over
// them: its range follows the model, "enter" picks a source, the menu puts the cursor on the
// current source before it shows itself.
#include "gui/tests/GuiTestSupport.h"

#include "gui/views/BrowserSourceNavigation.h"
#include "gui/views/QuickBrowserSourceMenuViewController.h"
#include "gui/views/ViewsController.h"

#include "library/controllers/BrowserSourceController.h"
#include "translators/IntegerTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Stands in for the source controller with a plain item model and records the row of each select()
// call. Choosing another row goes through makeCurrent() and emits currentChanged; choosing the
// current one emits currentSelected alone, so a listener needs both signals to notice each choice.
class FakeSources : public BrowserSource::ControllerInterface
{
public:
    QAbstractItemModel* model() const override { return const_cast<QStandardItemModel*>(&sources); }
    QModelIndex current() const override { return currentRow; }
    void selectByIdentifier(const QString&) override {}
    void select(const QModelIndex& index) override
    {
        selected.push_back(index.row());
        if (index == QModelIndex(currentRow)) {
            emit currentSelected();
            return;
        }
        makeCurrent(index.row());
    }

    void add(const QString& name, const QString& icon = QString())
    {
        auto* item = new QStandardItem(name);
        if (!icon.isEmpty())
            item->setData(QUrl(icon), QuickBrowserSourceMenuViewController::IconUrlRole);
        sources.appendRow(item);
    }
    // The row is stored before the signal goes out, so a listener that asks current() already gets
    // the new source. It emits even for the row that is current already, and it leaves selected
    // alone.
    void makeCurrent(int row)
    {
        currentRow = sources.index(row, 0);
        emit currentChanged(currentRow);
    }

    QStandardItemModel sources;
    QPersistentModelIndex currentRow;
    std::vector<int> selected;
};

// Reads false both for a property that is off and for one without a two-state translator, so an
// expected false doesn't prove that the property exists.
bool isOn(StateMap* map, const char* path)
{
    const auto flag = translatorCast<TwoStateTranslator>(map->findProperty(path));
    return flag && flag->state();
}

// The translator isn't checked, so the path must name a two-state property that exists.
void press(StateMap* map, const char* path)
{
    translatorCast<TwoStateTranslator>(map->findProperty(path))->toggle(true);
}

// A player as the GUI leaves it: the views controller over a browser source of its own.
struct Player
{
    // The properties and the sources are put in place before the ViewsController is built, since
    // it leaves the menu out without "/GUI/SelectDatabaseSource". The current row is written
    // directly, without a signal, so the controller has to read it for itself.
    explicit Player(int sourceCount, int current = -1)
    {
        guitest::setText(map.get(), "/Configuration/Player", QStringLiteral("true"));
        map->createProperty(QByteArray("/GUI/SelectDatabaseSource"),
                            StateValue::makeTwoState(false, false, "Visible", "Invisible", false), true);
        for (int row = 0; row < sourceCount; ++row)
            sources.add(QStringLiteral("Drive %1").arg(row), QStringLiteral("qrc:/icon_drive_%1").arg(row));
        if (current >= 0)
            sources.currentRow = sources.sources.index(current, 0);
        views = std::make_unique<ViewsController>(map.get(), &power, nullptr, &sources);
    }
    QuickBrowserSourceMenuViewControllerInterface* menu() const { return views->quickBrowserSourceMenu(); }
    NavigationInterface* navigation() const { return views->browserSourceNavigation(); }
    int indexProperty() const
    {
        return translatorCast<IntegerTranslator>(map->findProperty("/GUI/Views/BrowserSource/Index"))
            ->getUnnormalized();
    }

    // Members are destroyed in reverse order, so views goes first, while the map, power status and
    // sources it was given pointers to still exist.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    guitest::FakePowerStatus power;
    FakeSources sources;
    std::unique_ptr<ViewsController> views;
};

TEST(BrowserSourceNavigation, TheRangeFollowsTheSourcesAndTheCursorTheCurrentOne)
{
    Player player(0);
    NavigationInterface* nav = player.navigation();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->minimumIndex(), -1);
    EXPECT_EQ(nav->maximumIndex(), -1);
    EXPECT_EQ(nav->index(), -1);

    QSignalSpy range(nav, &NavigationInterface::rangeChanged);
    for (int row = 0; row < 3; ++row)
        player.sources.add(QStringLiteral("Drive %1").arg(row));
    // How often the range is announced along the way is left open; the last announcement has to be
    // 0 to 2 for three rows. The cursor leaves -1 for 0 by itself, although no source is current.
    ASSERT_GE(range.count(), 1);
    EXPECT_EQ(range.last().at(0).toInt(), 0);
    EXPECT_EQ(range.last().at(1).toInt(), 2);
    EXPECT_EQ(nav->index(), 0);
    EXPECT_EQ(translatorCast<IntegerTranslator>(player.map->findProperty("/GUI/Views/BrowserSource/Index"))
                  ->maximum(),
              2);

    player.sources.makeCurrent(2);
    EXPECT_EQ(nav->index(), 2);
    EXPECT_EQ(player.indexProperty(), 2);
}

TEST(BrowserSourceNavigation, AScriptWalksToASourceAndEntersIt)
{
    Player player(4, 0);
    // Writing the property moves the cursor but chooses nothing. The press on Select then passes
    // row 2 to select(), once, and the property falls back to off.
    translatorCast<IntegerTranslator>(player.map->findProperty("/GUI/Views/BrowserSource/Index"))
        ->setUnnormalized(2);
    EXPECT_EQ(player.navigation()->index(), 2);
    press(player.map.get(), "/GUI/Views/BrowserSource/Select");
    EXPECT_EQ(player.sources.selected, std::vector<int>{2});
    EXPECT_FALSE(isOn(player.map.get(), "/GUI/Views/BrowserSource/Select"));
    EXPECT_EQ(player.sources.currentRow.row(), 2);
}

TEST(QuickBrowserSourceMenu, WithoutSourcesTheToggleAsksForTheSourceDialogAndGoesBackOff)
{
    Player player(0);
    QuickBrowserSourceMenuViewControllerInterface* menu = player.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->iconUrl(), QUrl()) << "no icon before a source is current";
    QSignalSpy shown(menu, &QuickBrowserSourceMenuViewControllerInterface::visibleChanged);
    press(player.map.get(), "/GUI/Views/ToggleQuickBrowserSource");
    EXPECT_TRUE(isOn(player.map.get(), "/GUI/SelectDatabaseSource"));
    EXPECT_FALSE(menu->visible());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_FALSE(isOn(player.map.get(), "/GUI/Views/ToggleQuickBrowserSource"));
}

TEST(QuickBrowserSourceMenu, OpeningPutsTheCursorOnTheCurrentSourceFirst)
{
    Player player(5, 3);
    NavigationInterface* nav = player.navigation();
    QuickBrowserSourceMenuViewControllerInterface* menu = player.menu();
    // The cursor is put on 0, away from current source 3, so that opening has to move it and
    // indexChanged shows up in the order.
    nav->setIndex(0);
    QStringList order;
    QObject::connect(nav, &NavigationInterface::indexChanged,
                     [&](int i) { order << QStringLiteral("index %1").arg(i); });
    QObject::connect(menu, &QuickBrowserSourceMenuViewControllerInterface::visibleChanged,
                     [&](bool v) { order << QStringLiteral("visible %1").arg(v); });
    // Called by name through the meta-object, which works only while toggleVisibility stays a slot
    // or invokable.
    QMetaObject::invokeMethod(menu, "toggleVisibility");
    EXPECT_EQ(order, (QStringList{"index 3", "visible 1"}));
    EXPECT_EQ(player.indexProperty(), 3);
    EXPECT_FALSE(isOn(player.map.get(), "/GUI/SelectDatabaseSource"));

    // Closing while closed announces nothing and leaves the cursor alone.
    order.clear();
    menu->setVisible(true);
    nav->setIndex(1);
    order.clear();
    menu->toggleVisibility();
    // Closing by toggle puts the cursor back from 1 to 3 before the menu hides, whereas
    // setVisible(false) on a closed menu below leaves it at 1.
    EXPECT_EQ(order, (QStringList{"index 3", "visible 0"}));
    order.clear();
    nav->setIndex(1);
    order.clear();
    menu->setVisible(false);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(nav->index(), 1);
}

TEST(QuickBrowserSourceMenu, ANewCurrentSourceShowsItsIconAndClosesTheMenu)
{
    Player player(3, 0);
    QuickBrowserSourceMenuViewControllerInterface* menu = player.menu();
    press(player.map.get(), "/GUI/Views/ToggleQuickBrowserSource");
    ASSERT_TRUE(menu->visible());

    QStringList order;
    QObject::connect(menu, &QuickBrowserSourceMenuViewControllerInterface::iconUrlChanged,
                     [&](const QUrl& url) { order << url.toString(); });
    QObject::connect(menu, &QuickBrowserSourceMenuViewControllerInterface::visibleChanged,
                     [&](bool v) { order << QStringLiteral("visible %1").arg(v); });
    player.sources.makeCurrent(1);
    // The icon changes before the menu hides, so the new one is already in place when
    // visibleChanged arrives.
    EXPECT_EQ(order, (QStringList{"qrc:/icon_drive_1", "visible 0"}));

    // A source without an icon: empty, and said once only.
    player.sources.add(QStringLiteral("Network"));
    order.clear();
    player.sources.makeCurrent(3);
    // currentChanged is emitted twice for row 3, but the icon goes from drive 1's to empty just
    // once. The menu is closed by now, so no visible entry joins it.
    player.sources.makeCurrent(3);
    EXPECT_EQ(order, QStringList{QString()});
    EXPECT_EQ(menu->iconUrl(), QUrl());

    // Choosing the current source again closes the menu too.
    menu->toggleVisibility();
    ASSERT_TRUE(menu->visible());
    // select() on the current row emits currentSelected without currentChanged, so this closing
    // depends on the menu listening to that signal too.
    player.sources.select(player.sources.currentRow);
    EXPECT_FALSE(menu->visible());
}

TEST(QuickBrowserSourceMenu, AToggleFromAScriptThreadIsAnsweredOnTheGuiThread)
{
    Player player(2, 0);
    QuickBrowserSourceMenuViewControllerInterface* menu = player.menu();
    Qt::HANDLE answeredOn = nullptr;
    // A lambda connected without a context object runs in the thread that emits, so the recorded
    // id tells where the menu changed.
    QObject::connect(menu, &QuickBrowserSourceMenuViewControllerInterface::visibleChanged,
                     [&](bool) { answeredOn = QThread::currentThreadId(); });
    std::thread script([&] { press(player.map.get(), "/GUI/Views/ToggleQuickBrowserSource"); });
    // The join blocks the GUI thread, so the press must return without waiting for an answer from
    // it.
    script.join();
    ASSERT_TRUE(qm25test::waitUntil([&] { return menu->visible(); }));
    EXPECT_EQ(answeredOn, QThread::currentThreadId());
    EXPECT_TRUE(
        qm25test::waitUntil([&] { return !isOn(player.map.get(), "/GUI/Views/ToggleQuickBrowserSource"); }));
}

TEST(QuickBrowserSourceMenu, AMissingPropertyLeavesOutTheMenuButNotTheBootLock)
{
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    guitest::setText(map.get(), "/Configuration/Player", QStringLiteral("true"));
    guitest::FakePowerStatus power;
    FakeSources sources;
    // The capture has to exist before the ViewsController, which logs while it is being built.
    qm25test::MessageCapture log;
    // No "/GUI/SelectDatabaseSource".
    ViewsController views(map.get(), &power, nullptr, &sources);
    EXPECT_EQ(views.quickBrowserSourceMenu(), nullptr);
    EXPECT_EQ(views.browserSourceNavigation(), nullptr);
    EXPECT_NE(views.splashScreenController(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Quick browser source menu left out")));
    // update() has to cope with the menu and navigation being null.
    views.update();
}

} // namespace
