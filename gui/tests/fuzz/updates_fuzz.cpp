// What a server or a drive may hand the GUI as an update description. Scheme files have a
// target of their own.

#include "core/tests/fuzz/FuzzSupport.h"
#include "core/tests/StateTreeTestSupport.h"

#include "gui/application/veyAutoUpdater.h"

#include "core/statetree/StateMap.h"
#include "translators/MappingTranslators.h"
#include "core/util/VersionStrings.h"

#include <QCoreApplication>

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // The application id equals the one Tree sets, and both version numbers lie above its 1.5.1.
    seeds.add(QByteArray("<updates><application id=\"TX600\"><newest>"
                         "<version platform=\"mac\" number=\"3.0\"/>"
                         "<version platform=\"linux\" number=\"1.5.2\"><page url=\"https://example.org\"/></version>"
                         "</newest></application></updates>"));
    // A foreign application stands before the matching one, whose newest element holds no version.
    seeds.add(QByteArray("<a><application id=\"QM21\"/><application id=\"TX600\"><newest><other/></newest>"
                         "</application></a>"));
    seeds.add(QByteArray("<updates><application"));
}

struct Tree
{
    Tree()
    {
        qApp->setProperty("ApplicationID", QStringLiteral("TX600"));
        qApp->setProperty("Version", QStringLiteral("1.5.1"));
    }
    // Members are built in declaration order, so the map exists before the node that takes it, and
    // the node before the updater that takes both.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> gui = vey::makeRefcounted<RefcountedStateNode>(nullptr, "GUI", map);
    vey::refptr<veyAutoUpdater> updater = vey::makeRefcounted<veyAutoUpdater>(gui.get(), map);
};

Tree* tree = nullptr;

} // namespace

// The application object must exist before Tree, whose constructor sets properties on qApp; being
// static, it stays for every input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    registerMappingTranslators();
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    tree = new Tree;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    // The tree is shared by all inputs, so LatestVersion may still hold what an earlier input
    // left; the check has to pass for that too.
    tree->updater->parseUpdateXml(input);
    const QString latest = tree->map->propertyVariant(QStringLiteral("/GUI/AutoUpdate/LatestVersion")).toString();
    qm25fuzz::check(latest.isEmpty() || isDottedVersion(latest), "the latest version is a dotted version");
    return 0;
}
