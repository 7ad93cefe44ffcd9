// Every view as the DJ sees it, walked control by control, the rows of its scrolling lists too:
// each lies inside the window, whole (not cut by what clips it), its label whole, and none lies
// over another.
#include "e2e/tests/DjSession.h"

#include <QJsonArray>

using namespace std::chrono;
using namespace session;

namespace {

class DjSessionLayout : public DjSession
{
protected:
    // The geometry walk of the shown controls under `root` (the whole screen when empty): each
    // lies whole in the window, shows its label whole and lies over no other. A control in a list
    // that scrolls is whole when the list can scroll it whole into its viewport: one cut at the
    // viewport's edge is not a fault, one that no scrolling shows whole is, and so is one cut by
    // a clip inside the list. Rows the list has made but not shown count too.
    ::testing::AssertionResult controlsWhole(const QString& view, const QString& root = {})
    {
        const QJsonObject answer = probe().controls(root);
        if (!answer.value(QStringLiteral("ok")).toBool(true) && answer.contains(QStringLiteral("error")))
            return ::testing::AssertionFailure()
                   << view.toStdString() << ": " << str(answer.value(QStringLiteral("error")).toString());
        const QRectF window(0, 0, answer.value(QStringLiteral("windowWidth")).toDouble(),
                            answer.value(QStringLiteral("windowHeight")).toDouble());
        const auto rectOf = [](const QJsonObject& r) {
            return QRectF(r.value(QStringLiteral("x")).toDouble(), r.value(QStringLiteral("y")).toDouble(),
                          r.value(QStringLiteral("width")).toDouble(),
                          r.value(QStringLiteral("height")).toDouble());
        };
        struct Control
        {
            QString name, inside, list;
            QRectF rect;
            // What of it the screen shows: all of it outside a list, what its viewport shows in one.
            QRectF seen;
        };
        std::vector<Control> controls;
        QStringList faults;
        for (const QJsonValue& value : answer.value(QStringLiteral("controls")).toArray()) {
            const QJsonObject c = value.toObject();
            const QRectF rect = rectOf(c);
            const QString name = c.value(QStringLiteral("name")).toString();
            const QString list = c.value(QStringLiteral("list")).toString();
            const QString inside = c.value(QStringLiteral("inside")).toString();
            const auto labelCut = [&] {
                if (c.contains(QStringLiteral("cutLabel")))
                    faults << QStringLiteral("%1 does not show its label \"%2\" whole")
                                  .arg(name, c.value(QStringLiteral("cutLabel")).toString());
            };
            if (!list.isEmpty()) {
                const QRectF viewport = rectOf(c.value(QStringLiteral("viewport")).toObject());
                // A list that shows nothing of itself (a panel folded away) is not on the screen.
                if (viewport.isEmpty())
                    continue;
                labelCut();
                if (rect.width() > viewport.width() + 0.5 || rect.height() > viewport.height() + 0.5)
                    faults << QStringLiteral("%1 (%2 x %3 px) is larger than its list %4 shows (%5 x %6 px)")
                                  .arg(name)
                                  .arg(rect.width())
                                  .arg(rect.height())
                                  .arg(list)
                                  .arg(viewport.width())
                                  .arg(viewport.height());
                else if (c.value(QStringLiteral("cutInList")).toBool())
                    faults << QStringLiteral("%1 is cut inside its list %2").arg(name, list);
                else if (!c.value(QStringLiteral("scrollsWhole")).toBool())
                    faults << QStringLiteral("%1 cannot be scrolled whole into its list %2").arg(name, list);
                controls.push_back(
                    {name, inside, list, rect, rectOf(c.value(QStringLiteral("seen")).toObject())});
                continue;
            }
            const double seenWidth = c.value(QStringLiteral("seenWidth")).toDouble();
            const double seenHeight = c.value(QStringLiteral("seenHeight")).toDouble();
            if (seenWidth <= 0.0 || seenHeight <= 0.0)
                continue;
            labelCut();
            if (!window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
                faults << QStringLiteral("%1 runs off the window").arg(name);
            else if (seenWidth + 0.5 < rect.width() || seenHeight + 0.5 < rect.height())
                faults << QStringLiteral("%1 is cut (%2 of %3 px wide seen)")
                              .arg(name)
                              .arg(seenWidth)
                              .arg(rect.width());
            controls.push_back({name, inside, list, rect, rect});
        }
        for (size_t a = 0; a < controls.size(); ++a)
            for (size_t b = a + 1; b < controls.size(); ++b) {
                const Control& one = controls[a];
                const Control& other = controls[b];
                if (one.inside == other.name || other.inside == one.name)
                    continue;
                // Rows of one list lie side by side wherever it is scrolled; elsewhere only what
                // is shown can lie over something.
                const QRectF overlap = !one.list.isEmpty() && one.list == other.list
                                           ? one.rect.intersected(other.rect)
                                           : one.seen.intersected(other.seen);
                if (overlap.width() > 1.0 && overlap.height() > 1.0)
                    faults << QStringLiteral("%1 lies over %2").arg(other.name, one.name);
            }
        if (controls.empty())
            faults << QStringLiteral("no control is shown");
        // Rows of one kind fail alike; each fault is told once.
        faults.removeDuplicates();
        std::printf("%s: %zu controls walked\n", str(view).c_str(), controls.size());
        if (faults.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << view.toStdString() << ": " << str(faults.join(QStringLiteral("; ")));
    }
};

TEST_F(DjSessionLayout, EveryViewShowsItsControlsWhole)
{
    const auto back = atEnd([&] {
        closeDialogs();
        for (int deck : {1, 2})
            tap(QStringLiteral("padModeCue%1").arg(deck));
    });
    // The main screen in each pad mode.
    for (const char* mode : {"Cue", "Loop", "Slicer", "Sampler"}) {
        for (int deck : {1, 2})
            ASSERT_TRUE(tap(QStringLiteral("padMode%1%2").arg(QLatin1String(mode)).arg(deck)));
        EXPECT_TRUE(waitUntil(
            [&] { return bool(controlsWhole(QStringLiteral("main screen, ") + QLatin1String(mode))); },
            seconds(2)))
            << controlsWhole(QStringLiteral("main screen, ") + QLatin1String(mode)).message();
    }
    for (int deck : {1, 2})
        tap(QStringLiteral("padModeCue%1").arg(deck));

    // The browser on the library, and opened for a pad.
    ASSERT_TRUE(browseLibrary());
    EXPECT_TRUE(controlsWhole(QStringLiteral("browser"), QStringLiteral("browseView")));
    closeBrowser();
    {
        const auto trackDeck = atEnd([&] {
            closeDialogs();
            setState(deckPath(2, "Type"), QStringLiteral("index"), QStringLiteral("0"));
            tap(QStringLiteral("padModeCue2"));
        });
        ASSERT_TRUE(showClipDeck(2));
        ASSERT_TRUE(
            waitUntil([&] { return probe().find(QStringLiteral("samplerLoad2")).enabled; }, seconds(3)));
        ASSERT_TRUE(tap(QStringLiteral("samplerLoad2")));
        ASSERT_TRUE(tap(QStringLiteral("samplerPad2_2")));
        ASSERT_TRUE(waitShown(QStringLiteral("loadToPad")));
        EXPECT_TRUE(controlsWhole(QStringLiteral("browser for a pad"), QStringLiteral("browseView")));
    }

    // Each page of the preferences.
    ASSERT_TRUE(openPreferences());
    QStringList tabs = probe().names(QStringLiteral("preferencesTab"));
    tabs.removeAll(QStringLiteral("preferencesTab"));
    ASSERT_FALSE(tabs.isEmpty());
    for (const QString& tab : tabs) {
        if (!shown(tab))
            continue;
        ASSERT_TRUE(tap(tab));
        EXPECT_TRUE(
            waitUntil([&] { return bool(controlsWhole(tab, QStringLiteral("preferences"))); }, seconds(2)))
            << controlsWhole(tab, QStringLiteral("preferences")).message();
    }
    EXPECT_TRUE(closePreferences());

    // The effects.
    ASSERT_TRUE(openEffects());
    EXPECT_TRUE(controlsWhole(QStringLiteral("effects"), QStringLiteral("djFxView")));
    closeEffects();
}

} // namespace
