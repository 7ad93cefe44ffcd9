#pragma once

#include "streaming/tests/LoopbackHttpServer.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

// A provider's world: its cache below a system root of the test's own, settings in that root,
// two decks, and a service on loopback.
class ProviderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        previousRoot = qgetenv("QM25_SYSROOT");
        qputenv("QM25_SYSROOT", root.path().toUtf8());
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        QCoreApplication::setOrganizationName(QStringLiteral("QM25Tests"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           root.filePath(QStringLiteral("settings")));
        QSettings().clear();
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                            StateValue::makeIntegerWithDefault(2, 0, 4), true);
    }
    void TearDown() override { qputenv("QM25_SYSROOT", previousRoot); }

    QByteArray previousRoot;
    QTemporaryDir root;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    LoopbackHttpServer server;
};
