// The devices controller's construction: its properties and the selection ranges.
#include "StateTreeTestSupport.h"
#include "TestSupport.h"

#include "controllers/DevicesController.h"
#include "models/DeviceFilterModel.h"
#include "models/DeviceModel.h"
#include "translators/IntegerTranslator.h"
#include "translators/MappingTranslators.h"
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
