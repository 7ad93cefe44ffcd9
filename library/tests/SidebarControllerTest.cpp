// The sidebars: the desktop's list with the integrated programs its preferences switch on, the
// player's list of the local library or of the streaming service, and the song-edit guard.
#include "core/tests/StateTreeTestSupport.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "library/controllers/IntegrationController.h"
#include "library/controllers/SidebarController.h"
#include "translators/MappingTranslators.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QSignalSpy>
#include <QVariantList>

#include <gtest/gtest.h>

namespace {

// An integrated program whose import the test counts; it reports itself updating from the
// first start on.
class CountingIntegration : public IntegrationController
{
public:
    CountingIntegration(vey::INode* parent, const char* name, const vey::refptr<StateMap>& map)
        : IntegrationController(parent, name, map, {}, nullptr, nullptr, nullptr, 4)
    {
    }
    void updateDatabase() override
    {
        ++updates;
        onDatabaseParseStarted();
    }
    int updates = 0;
};

// The streaming side as the player's sidebar reads it.
class StreamingStub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentService MEMBER service)
public:
    Q_INVOKABLE QVariantList activeCollections(const QString& name) const
    {
        return name == service ? kinds : QVariantList();
    }
    QString service = QStringLiteral("Waves");
    QVariantList kinds{2, 1, 7};
};

class SidebarControllerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        for (const char* name : {"IntegrateITunesLibrary", "IntegrateSeratoLibrary",
                                 "IntegrateTraktorLibrary", "IntegrateRekordBoxLibrary"})
            map->createProperty(QByteArray("/Client/Preferences/") + name,
                                StateValue::makeTwoStateValue("Off", "On", false), true);
    }
    void TearDown() override
    {
        for (const vey::refptr<StateNode>& node : nodes)
            node->detach(true);
    }
    void setConfiguration(bool player)
    {
        map->createProperty(QByteArray("/Configuration/Player"),
                            StateValue::makeString(player ? "true" : "false"), true);
    }
    vey::refptr<CountingIntegration> integration(const char* name)
    {
        auto made = vey::makeRefcounted<CountingIntegration>(client.get(), name, map);
        nodes.push_back(made);
        return made;
    }
    void setPreference(const char* name, bool on)
    {
        translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/Client/Preferences/") + name))
            ->toggle(on);
    }
    vey::refptr<StringListTranslator> list(const char* name)
    {
        return translatorCast<StringListTranslator>(
            map->findProperty(QByteArray("/Client/Librarian/") + name));
    }
    QString selected(const char* name)
    {
        const auto shown = list(name);
        const int index = shown->currentIndex();
        return index >= 0 && index < shown->entries().size() ? shown->entries().at(index) : QString();
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client =
        vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    vey::refptr<RefcountedStateNode> librarianNode =
        vey::makeRefcounted<RefcountedStateNode>(client.get(), "Librarian", map);
    std::vector<vey::refptr<StateNode>> nodes;
};

} // namespace

TEST_F(SidebarControllerTest, TheDesktopListFollowsTheIntegrationPreferences)
{
    setConfiguration(false);
    setPreference("IntegrateSeratoLibrary", true);
    const auto iTunes = integration("ITunes");
    const auto traktor = integration("Traktor");
    int rootSelections = 0;
    auto sidebar = vey::makeRefcounted<DesktopSidebarController>(
        librarianNode.get(), map, [&] { ++rootSelections; }, iTunes.get(), nullptr, traktor.get(), nullptr);
    nodes.push_back(sidebar);
    EXPECT_EQ(list("Collections")->entries(), (QStringList{"Crates", "Playlists", "Serato", "Files"}));
    EXPECT_EQ(list("CollectionCategories")->entries(), (QStringList{"Tessel", "Streaming"}));

    // Switched on, iTunes is listed and its import starts; the selection stays on its entry.
    list("Collections")->setString("Files");
    setPreference("IntegrateITunesLibrary", true);
    EXPECT_EQ(list("Collections")->entries(),
              (QStringList{"Crates", "Playlists", "iTunes", "Serato", "Files"}));
    EXPECT_EQ(selected("Collections"), QStringLiteral("Files"));
    EXPECT_EQ(iTunes->updates, 1);
    // Off and on again while it still imports: no second import.
    setPreference("IntegrateITunesLibrary", false);
    setPreference("IntegrateITunesLibrary", true);
    EXPECT_EQ(iTunes->updates, 1);
    EXPECT_EQ(rootSelections, 0);

    // The open Traktor tree leaves the list: back to the crates' root, and no import either way.
    setPreference("IntegrateTraktorLibrary", true);
    list("Collections")->setString("Traktor");
    setPreference("IntegrateTraktorLibrary", false);
    EXPECT_EQ(selected("Collections"), QStringLiteral("Crates"));
    EXPECT_EQ(rootSelections, 1);
    EXPECT_EQ(traktor->updates, 0);

    // RekordBox selected and switched off: nothing stays selected.
    setPreference("IntegrateRekordBoxLibrary", true);
    list("Collections")->setString("RekordBox");
    setPreference("IntegrateRekordBoxLibrary", false);
    EXPECT_EQ(list("Collections")->currentIndex(), -1);
    EXPECT_EQ(rootSelections, 1);

    // All off: the library's lists and the files.
    setPreference("IntegrateITunesLibrary", false);
    setPreference("IntegrateSeratoLibrary", false);
    EXPECT_EQ(list("Collections")->entries(), (QStringList{"Crates", "Playlists", "Files"}));
}

TEST_F(SidebarControllerTest, ThePlayerSwitchesBetweenTheLibraryAndTheStreamingService)
{
    setConfiguration(true);
    StreamingStub streaming;
    auto sidebar = vey::makeRefcounted<EmbeddedSidebarController>(librarianNode.get(), map);
    nodes.push_back(sidebar);
    QSignalSpy hotList(sidebar.get(), &EmbeddedSidebarController::isCurrentCollectionHotListChanged);
    QSignalSpy categories(sidebar.get(), &EmbeddedSidebarController::collectionCategoriesChanged);
    EXPECT_EQ(list("Collections")->entries(),
              (QStringList{"Crates", "Playlists", "Hotlist", "Files", "Search"}));
    EXPECT_EQ(selected("Collections"), QStringLiteral("Crates"));

    list("Collections")->setString("Hotlist");
    list("Collections")->setString("Hotlist");
    ASSERT_EQ(hotList.count(), 1);
    EXPECT_TRUE(hotList.at(0).at(0).toBool());
    EXPECT_TRUE(sidebar->isCurrentCollectionHotList());

    // Without a streaming side the category changes nothing in the list.
    list("CollectionCategories")->setString("Streaming");
    EXPECT_EQ(categories.count(), 1);
    EXPECT_EQ(selected("Collections"), QStringLiteral("Hotlist"));

    // The service's collections in its order; kinds the sidebar does not know are left out.
    sidebar->setStreaming(&streaming);
    EXPECT_EQ(list("Collections")->entries(), (QStringList{"StreamingSearch", "StreamingPlaylists"}));
    EXPECT_EQ(selected("Collections"), QStringLiteral("StreamingSearch"));
    EXPECT_FALSE(sidebar->isCurrentCollectionHotList());
    list("Collections")->setString("StreamingPlaylists");

    // Back to the library: its selection is where it was left, and so is the service's.
    sidebar->backToTessel();
    EXPECT_EQ(selected("CollectionCategories"), QStringLiteral("Tessel"));
    EXPECT_EQ(selected("Collections"), QStringLiteral("Hotlist"));
    list("CollectionCategories")->setString("Streaming");
    EXPECT_EQ(selected("Collections"), QStringLiteral("StreamingPlaylists"));

    // A service that offers nothing lists nothing.
    streaming.kinds.clear();
    sidebar->updateCollections();
    EXPECT_TRUE(list("Collections")->entries().isEmpty());
}

TEST_F(SidebarControllerTest, WhileSongsAreEditedOnAPlayerOnlyListsCanBeOpened)
{
    setConfiguration(true);
    map->createProperty(QByteArray("/GUI/SongEditMode"), StateValue::makeTwoStateValue("Off", "On", false),
                        true);
    auto sidebar = vey::makeRefcounted<EmbeddedSidebarController>(librarianNode.get(), map);
    nodes.push_back(sidebar);
    translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/GUI/SongEditMode")))->toggle(true);
    list("Collections")->setString("Files");
    EXPECT_EQ(selected("Collections"), QStringLiteral("Crates"));
    list("Collections")->setString("Playlists");
    EXPECT_EQ(selected("Collections"), QStringLiteral("Playlists"));
    translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/GUI/SongEditMode")))->toggle(false);
    list("Collections")->setString("Files");
    EXPECT_EQ(selected("Collections"), QStringLiteral("Files"));
}

#include "SidebarControllerTest.moc"
