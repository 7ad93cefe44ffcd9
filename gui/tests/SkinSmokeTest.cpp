#include "GuiTestSupport.h"

#include "application/TesselGUI.h"

#include "statetree/StringTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QColor>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Repeater delegates are items of the scene, not QObject children: walk the item tree.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

vey::refptr<Property> flag(StateMap* map, const char* path)
{
    return map->createProperty(QByteArray(path), StateValue::makeTwoStateValue("Off", "On", false), true);
}

TEST(SkinSmoke, TheMainScreenLoadsAndPlaysDeckOne)
{
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    guitest::setText(map.get(), "/Configuration/Player", QStringLiteral("true"));
    guitest::setText(map.get(), "/Configuration/NumberOfDecks", QStringLiteral("2"));
    guitest::setText(map.get(), "/Configuration/Skin", QStringLiteral("QM21"));
    guitest::setText(map.get(), "/Engine/Deck1/Track/SongName", QStringLiteral("Night Drive"));
    vey::refptr<Property> play = flag(map.get(), "/Engine/Deck1/Play");
    vey::refptr<Property> playState = flag(map.get(), "/Engine/Deck1/PlayState");

    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    map->endRestore();
    gui->resize(1280, 800);
    gui->loadTesselUI();
    ASSERT_EQ(gui->status(), QQuickView::Ready) << gui->qmlErrorString().toStdString();
    gui->show();
    EXPECT_EQ(gui->qmlErrorString(), QString());
    EXPECT_EQ(map->propertyVariant(QStringLiteral("/GUI/QmlWarnings")).toString(), QString());

    QQuickItem* root = gui->rootObject();
    ASSERT_NE(root, nullptr);
    QQuickItem* song = findItem(root, QStringLiteral("songName1"));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->property("text").toString(), QStringLiteral("Night Drive"));

    QQuickItem* button = findItem(root, QStringLiteral("playButton1"));
    ASSERT_NE(button, nullptr);
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTouchDevice* touch = QTest::createTouchDevice();
    QTest::touchEvent(gui.get(), touch).press(0, centre, gui.get());
    QTest::touchEvent(gui.get(), touch).release(0, centre, gui.get());
    EXPECT_TRUE(translatorCast<TwoStateTranslator>(play)->state());

    translatorCast<TwoStateTranslator>(playState)->toggle(true);
    EXPECT_EQ(button->property("color").value<QColor>(), QColor(QStringLiteral("#eac532")));
}

} // namespace
