// What a server or a drive may hand the GUI: an update description and a colour-scheme file.

#include "FuzzSupport.h"
#include "StateTreeTestSupport.h"

#include "application/SchemeFile.h"
#include "application/veyAutoUpdater.h"

#include "statetree/StateMap.h"
#include "translators/MappingTranslators.h"
#include "util/VersionStrings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// Input layout: the description, a zero byte, the scheme file.
void writeSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(QByteArray("<updates><application id=\"TX600\"><newest>"
                         "<version platform=\"mac\" number=\"3.0\"/>"
                         "<version platform=\"linux\" number=\"1.5.2\"><page url=\"https://example.org\"/></version>"
                         "</newest></application></updates>") +
              '\0' + "Scheme/Deck/Color\t#ffeac532\r\n# comment\r\n  #Indented #ff000000\r\nbad line\r\n");
    seeds.add(QByteArray("<a><application id=\"QM21\"/><application id=\"TX600\"><newest><other/></newest>"
                         "</application></a>") +
              '\0' + "Key #zz\nKey2\t#12345678\n");
    seeds.add(QByteArray("<updates><application") + '\0' + "");
}

struct Tree
{
    Tree()
    {
        qApp->setProperty("ApplicationID", QStringLiteral("TX600"));
        qApp->setProperty("Version", QStringLiteral("1.5.1"));
    }
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> gui = vey::makeRefcounted<RefcountedStateNode>(nullptr, "GUI", map);
    vey::refptr<veyAutoUpdater> updater = vey::makeRefcounted<veyAutoUpdater>(gui.get(), map);
    QTemporaryDir folder;
};

Tree* tree = nullptr;

} // namespace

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
    const int split = input.indexOf('\0');
    tree->updater->parseUpdateXml(input.left(split < 0 ? input.size() : split));
    const QString latest = tree->map->propertyVariant(QStringLiteral("/GUI/AutoUpdate/LatestVersion")).toString();
    qm25fuzz::check(latest.isEmpty() || isDottedVersion(latest), "the latest version is a dotted version");

    if (split >= 0) {
        const QString path = tree->folder.filePath(QStringLiteral("Fuzz.scheme"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(input.mid(split + 1));
            file.close();
            readSchemeFile(path, tree->map.get(), QStringLiteral("/Scheme/"), nullptr, QString());
        }
    }
    return 0;
}
