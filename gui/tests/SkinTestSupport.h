#pragma once

// The player's skin loaded in a window of its own over a test state map, driven by touch.

#include "gui/tests/GuiTestSupport.h"

#include "gui/application/TesselGUI.h"
#include "engine/preferences/PreferencesControl.h"
#include "engine/root/TesselTimer.h"

#include "core/statetree/StringTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTouchDevice>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace skintest {

// Repeater delegates are items of the scene, not QObject children: walk the item tree.
inline QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// The skin's bindings follow the state map through the event loop: it runs between looks.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = qm25test::stageDeadline(std::chrono::seconds(5)))
{
    return qm25test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        deadline);
}

class SkinHarness
{
public:
    // A two-deck player with the engine properties the main screen binds to. With a library,
    // its controller makes the library's load requests itself.
    explicit SkinHarness(bool withLibrary = false)
    {
        guitest::setText(map.get(), "/Configuration/Player", QStringLiteral("true"));
        guitest::setText(map.get(), "/Configuration/NumberOfDecks", QStringLiteral("2"));
        guitest::setText(map.get(), "/Configuration/Skin", QStringLiteral("QM21"));
        // A third deck stands for a layer B deck.
        for (int deck = 1; deck <= 3; ++deck) {
            const QString base = QStringLiteral("/Engine/Deck%1/").arg(deck);
            for (const char* flag : {"Play", "PlayState", "Track/CueAction", "Track/TimeViewMode"})
                flagProperty(base + QLatin1String(flag));
            for (const char* action : {"Sync", "UnSync"})
                map->createProperty(base + QLatin1String(action),
                                    StateValue::makeActionTriggerValue("Off", "On"), true);
            map->createProperty(base + QStringLiteral("SyncMode"),
                                StateValue::fromQStringListWithIndex(
                                    0, 0, {QStringLiteral("Off"), QStringLiteral("TempoSync")}, false),
                                true);
            if (!withLibrary)
                flagProperty(QStringLiteral("/Client/Librarian/LoadToDeck%1").arg(deck));
        }
        flagProperty(QStringLiteral("/Client/Quit"));
        // The player's own preferences, as the client builds them.
        preferences = vey::makeRefcounted<PreferencesControl>(client.get(), map, timer);
    }

    ~SkinHarness()
    {
        if (gui)
            gui->hide();
        preferences->detach(true);
    }

    void setText(const char* path, const QString& text) { guitest::setText(map.get(), path, text); }

    // Loads the skin and shows its window; false (with the errors reported) when it failed.
    void load(const TesselGUIServices& services = TesselGUIServices(),
              const vey::refptr<veyNetworkExchange::AbstractNetwork>& network = {})
    {
        gui = vey::makeRefcounted<TesselGUI>(map, network, services);
        map->endRestore();
        gui->resize(1280, 800);
        gui->loadTesselUI();
        ASSERT_EQ(gui->status(), QQuickView::Ready) << gui->qmlErrorString().toStdString();
        gui->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get(), 5000));
    }

    QQuickItem* item(const QString& name) const { return findItem(gui->rootObject(), name); }
    bool visible(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }

    QPoint centre(const QString& name) const
    {
        QQuickItem* found = item(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        if (!found)
            return {};
        return found->mapToScene(QPointF(found->width() / 2, found->height() / 2)).toPoint();
    }
    // A finger aims at what the screen shows. Positioners (Row, Column) place the items added
    // since the last frame only when the next one is made: before that, new repeater delegates
    // all sit at their row's start, over whatever is there. The window makes one frame first, so
    // the touch lands where the item is drawn.
    void showFrame()
    {
        if (!gui || !gui->isExposed())
            return;
        QSignalSpy laidOut(gui.get(), &QQuickWindow::afterAnimating);
        gui->update();
        EXPECT_TRUE(qm25test::waitUntil([&] { return laidOut.count() > 0; }))
            << "the window made no frame";
    }
    void press(const QString& name)
    {
        showFrame();
        QTest::touchEvent(gui.get(), touch).press(0, centre(name), gui.get());
    }
    void release(const QString& name)
    {
        showFrame();
        QTest::touchEvent(gui.get(), touch).release(0, centre(name), gui.get());
    }
    // Pressed and released where the item was when pressed, as a finger does: the press may
    // replace the item (a double tap that opens a folder).
    void tap(const QString& name)
    {
        showFrame();
        ASSERT_TRUE(visible(name)) << name.toStdString() << " is not on screen";
        const QPoint point = centre(name);
        QTest::touchEvent(gui.get(), touch).press(0, point, gui.get());
        QTest::touchEvent(gui.get(), touch).release(0, point, gui.get());
    }

    vey::refptr<TwoStateTranslator> flag(const QString& path) const
    {
        return translatorCast<TwoStateTranslator>(map->findProperty(path));
    }
    bool isOn(const QString& path) const
    {
        const vey::refptr<TwoStateTranslator> translator = flag(path);
        return translator && translator->state();
    }
    void setOn(const QString& path, bool on) { flag(path)->toggle(on); }
    QString text(const QString& path) const
    {
        const vey::refptr<Property> property = map->findProperty(path);
        return property && property->translator() ? property->translator()->string() : QString();
    }

    // A fixture that has a device folder of its own keeps it.
    std::unique_ptr<guitest::SysRoot> sysRoot =
        !qEnvironmentVariableIsEmpty("QM25_SYSROOT") ? nullptr : std::make_unique<guitest::SysRoot>();
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client =
        vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    vey::refptr<TesselTimer> timer = vey::makeRefcounted<TesselTimer>(map);
    vey::refptr<PreferencesControl> preferences;
    vey::refptr<TesselGUI> gui;
    QTouchDevice* touch = QTest::createTouchDevice();

private:
    void flagProperty(const QString& path)
    {
        map->createProperty(path.toUtf8(), StateValue::makeTwoStateValue("Off", "On", false), true);
    }
};

} // namespace skintest
