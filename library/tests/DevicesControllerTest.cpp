// The devices controller's construction: its properties and the selection ranges.
#include "StateTreeTestSupport.h"
#include "TestSupport.h"

#include "controllers/CollectionsPropertyFilter.h"
#include "controllers/DevicesController.h"
#include "models/DeviceFilterModel.h"
#include "models/DeviceModel.h"
#include "statetree/StateValue.h"
#include "translators/IntegerTranslator.h"
#include "translators/MappingTranslators.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

using namespace DeviceModelRoles;

namespace {

class DevicesControllerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        map = statetreetest::makeMap();
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        librarianNode = vey::makeRefcounted<RefcountedStateNode>(client.get(), "Librarian", map);
        controller = std::make_unique<DevicesController>(librarianNode.get(), map, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        controller.reset();
        librarianNode.reset();
        client.reset();
    }
    QByteArray path(const char* name) const
    {
        return QByteArray("/Client/Librarian/DevicesController/") + name;
    }
    bool on(const char* name) const
    {
        auto translator = translatorCast<TwoStateTranslator>(map->findProperty(path(name)));
        return translator && translator->state();
    }
    int maximum(const char* name) const
    {
        auto translator = translatorCast<IntegerTranslator>(map->findProperty(path(name)));
        return translator ? translator->maximum() : -1;
    }

    vey::refptr<TesselStateMap> map;
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<RefcountedStateNode> librarianNode;
    std::unique_ptr<DevicesController> controller;
};

} // namespace

TEST_F(DevicesControllerTest, PropertiesStartAsDescribed)
{
    EXPECT_TRUE(on("InitiallySelectCollectionDrives"));
    for (const char* name :
         {"EjectionInProgress", "ForceEjection", "EjectionFailed", "EjectionRollbackInProgress"})
        EXPECT_FALSE(on(name)) << name;
    EXPECT_EQ(maximum("EjectionBlocker"), 65535);
    EXPECT_TRUE(
        map->hasProperty(QByteArray("/Client/Librarian/DevicesController/RemoteDeckPickerInformation")));
}

TEST_F(DevicesControllerTest, TheEjectSelectionFollowsTheEjectableDevices)
{
    EXPECT_EQ(maximum("DeviceEjectSelectionIndex"), 0);
    for (const char* name : {"A", "B", "C"})
        controller->deviceModel().addDevice({{ShortName, name}, {Type, 1}, {IsEjectable, true}});
    controller->deviceModel().addDevice({{ShortName, "Internal"}, {Type, 1}, {IsEjectable, false}});
    ASSERT_TRUE(qm25test::waitUntil([this] { return maximum("DeviceEjectSelectionIndex") == 2; }))
        << maximum("DeviceEjectSelectionIndex");
    ASSERT_TRUE(qm25test::waitUntil([this] { return maximum("DeviceSourceSelectionIndex") == 3; }));
}

TEST(CollectionsPropertyFilterTest, WhileSongsAreEditedOnlyListsCanBeSelected)
{
    registerMappingTranslators();
    auto map = statetreetest::makeMap();
    auto collections =
        map->createProperty(QByteArray("/Client/Sidebar/Collections"),
                            StateValue::fromQStringList({"Crates", "Playlists", "Files", "Ravudedo"}), true);
    auto filter = vey::makeRefcounted<CollectionsPropertyFilter>(map);
    collections->addFilter(filter.get());
    auto selector = translatorCast<StringListTranslator>(collections);
    ASSERT_TRUE(selector);

    // Without the edit mode property everything passes.
    selector->setCurrentIndex(2);
    EXPECT_EQ(selector->currentIndex(), 2);

    auto editing = map->createProperty(QByteArray("/GUI/SongEditMode"),
                                       StateValue::makeTwoStateValue("Off", "On", false), true);
    translatorCast<TwoStateTranslator>(editing)->toggleOn();
    struct Case
    {
        int index;
        int expected;
    };
    for (const Case& c : {Case{3, 3}, Case{2, 3}, Case{0, 0}, Case{1, 1}}) {
        selector->setCurrentIndex(c.index);
        EXPECT_EQ(selector->currentIndex(), c.expected) << c.index;
    }
    // A whole list whose selection lies past its entries passes.
    EXPECT_TRUE(filter->accept(Property::Filter::Store,
                               StateValue::fromQStringListWithIndex(4, 0, {"Crates"}, true)));
    EXPECT_FALSE(
        filter->accept(Property::Filter::Store, StateValue::fromQStringListWithIndex(2, 0, {}, true)));

    translatorCast<TwoStateTranslator>(editing)->toggleOff();
    selector->setCurrentIndex(2);
    EXPECT_EQ(selector->currentIndex(), 2);
    filter->detach();
}
