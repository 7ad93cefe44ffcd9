// The touch keyboard and the browser's dialogs: the DJ types on the keys drawn on the screen
// (no key events), sorts through the sort menu and names a new crate.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

// A tap on the search field brings up the keyboard; its keys, shift and backspace type into
// the field and the list narrows with every key; the hide key puts the keyboard away.
TEST_F(DjSession, ASearchTypedOnTheTouchKeyboardNarrowsTheList)
{
    const auto tapOn = [this](const QString& name) { return tap(name); };
    ASSERT_TRUE(browseLibrary());
    ASSERT_TRUE(tap(QLatin1String("searchField")));
    ASSERT_TRUE(waitShown(QLatin1String("keyboard")));
    for (const SessionTrack& track : sessionTracks()) {
        const QString word = track.title.left(4);
        ASSERT_TRUE(typeOnTouchKeyboard(tapOn, word));
        EXPECT_TRUE(waitUntil([&] { return text(QLatin1String("searchField")) == word; }, seconds(3)))
            << "the field reads \"" << str(text(QLatin1String("searchField"))) << "\" after typing "
            << str(word);
        EXPECT_TRUE(waitUntil([&] { return shownTitles() == QStringList{track.title}; }, seconds(5)))
            << "typing \"" << str(word) << "\" lists [" << str(shownTitles().join(QLatin1String(", ")))
            << "]";
        for (int i = 0; i < word.size(); ++i)
            ASSERT_TRUE(tap(QLatin1String("keyboardBackspace")));
        EXPECT_TRUE(waitUntil([&] { return text(QLatin1String("searchField")).isEmpty(); }, seconds(3)))
            << "backspace leaves \"" << str(text(QLatin1String("searchField"))) << "\"";
        EXPECT_TRUE(waitUntil([&] { return shownTitles().size() >= 2; }, seconds(5)))
            << "an empty search lists [" << str(shownTitles().join(QLatin1String(", "))) << "]";
    }
    ASSERT_TRUE(tap(QLatin1String("keyboardHide")));
    EXPECT_TRUE(waitUntil([&] { return !shown(QLatin1String("keyboard")); }, seconds(3)))
        << "the keyboard stays up";
}

// The sort menu orders the rows by the field tapped, ascending; the same field again turns
// the order round; the SORT button names the field and the direction.
TEST_F(DjSession, TheSortMenuSortsTheList)
{
    ASSERT_TRUE(browseLibrary());
    // The artists of the shown rows, top to bottom.
    const auto artists = [&] {
        QStringList names;
        for (const QString& row : shownRows(QStringLiteral("track")))
            names << rowText(row, QStringLiteral("artist"));
        return names;
    };
    const auto inOrder = [](const QStringList& names, bool ascending) {
        for (int i = 1; i < names.size(); ++i) {
            const int order = QString::localeAwareCompare(names[i - 1].toLower(), names[i].toLower());
            if (ascending ? order > 0 : order < 0)
                return false;
        }
        return names.size() > 1 && names.first() != names.last();
    };
    bool ascending = !text(QLatin1String("sortMenuLabel")).contains(QLatin1String("Artist \u25B2"));
    for (const char* tapNumber : {"first", "second"}) {
        ASSERT_TRUE(tap(QLatin1String("sortMenuButton")));
        ASSERT_TRUE(waitShown(QLatin1String("sortMenuDialog")));
        ASSERT_TRUE(tap(QLatin1String("sortBy_artist")));
        EXPECT_TRUE(waitUntil([&] { return !shown(QLatin1String("sortMenuDialog")); }, seconds(3)))
            << "the sort menu stays open";
        const QString arrow = ascending ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC");
        EXPECT_TRUE(waitUntil(
            [&] {
                return inOrder(artists(), ascending) &&
                       text(QLatin1String("sortMenuLabel")).contains(QLatin1String("Artist ") + arrow);
            },
            seconds(5)))
            << "after the " << tapNumber << " choice of the artist the rows' artists read ["
            << str(artists().join(QLatin1String(", "))) << "] and the button \""
            << str(text(QLatin1String("sortMenuLabel"))) << "\"";
        ascending = !ascending;
    }
}

// NEW CRATE asks for the name over the keyboard; the name typed there and ENTER make the
// crate, which appears among the drive's crates, chosen.
TEST_F(DjSession, ACrateNamedOnTheKeyboardAppears)
{
    const auto tapOn = [this](const QString& name) { return tap(name); };
    ASSERT_TRUE(browseLibrary());
    if (!shown(QLatin1String("crateCreate"))) {
        ASSERT_TRUE(tap(QLatin1String("sidebarCollectionCrates")));
    }
    ASSERT_TRUE(waitShown(QLatin1String("crateCreate")));
    const auto crateNames = [&] {
        QStringList names;
        for (const QString& row : shownRows(QLatin1String("crate")))
            names << rowText(row, QLatin1String("name"));
        return names;
    };
    const QString name = QStringLiteral("Warm Up");
    const int before = crateNames().filter(name).size();
    ASSERT_TRUE(tap(QLatin1String("crateCreate")));
    ASSERT_TRUE(waitShown(QLatin1String("textInputDialog")));
    ASSERT_TRUE(waitShown(QLatin1String("keyboard")));
    ASSERT_TRUE(typeOnTouchKeyboard(tapOn, name));
    EXPECT_EQ(str(text(QLatin1String("textInputField"))), str(name));
    ASSERT_TRUE(tap(QLatin1String("keyboardEnter")));
    EXPECT_TRUE(waitUntil(
        [&] { return !shown(QLatin1String("textInputDialog")) && !shown(QLatin1String("keyboard")); },
        seconds(3)))
        << "the name dialog or the keyboard stays up";
    EXPECT_TRUE(waitUntil([&] { return crateNames().filter(name).size() == before + 1; }, seconds(10)))
        << "the crates read [" << str(crateNames().join(QLatin1String(", "))) << "]";
    QString chosen;
    for (const QString& row : shownRows(QLatin1String("crate"))) {
        if (probe().find(row, {QStringLiteral("chosen")}).properties.value(QLatin1String("chosen")).toBool())
            chosen = rowText(row, QLatin1String("name"));
    }
    EXPECT_TRUE(chosen.startsWith(name)) << "the crate chosen is \"" << str(chosen) << "\"";
}

} // namespace
