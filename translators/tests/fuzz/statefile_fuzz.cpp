// State files as they come from a drive: read into a tree while it is built, and a stored node
// applied to another place.

#include "translators/tests/fuzz/FuzzStateTree.h"
#include "core/tests/fuzz/FuzzSupport.h"

#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"
#include "core/util/OutsideJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

const QString kVersion = QStringLiteral("1.0.0");

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    vey::refptr<StateMap> map = statetreetest::makeMap();
    qm25fuzz::StateTree tree(map);
    seeds.add(QJsonDocument(StateSerializer(map).toJsonObject({"/Client/"}, kVersion)).toJson());
    // Every value moved off its default, as a used player saves it.
    for (const QString& path : qm25fuzz::StateTree::paths()) {
        vey::refptr<Translator> translator = map->findProperty(path)->translator();
        if (auto* control = dynamic_cast<ExternalControllerTranslator*>(translator.get()))
            control->incValue(0.25f, 1.0f, 0.0f, true, false, 0.0);
    }
    map->findProperty("/Client/Name")->translator()->setStringValue("Booth 2");
    seeds.add(QJsonDocument(StateSerializer(map).toJsonObject({"/Client/"}, kVersion)).toJson());
    seeds.add(QJsonDocument(StateSerializer(map).toJsonObject({"/Client/Deck1/"}, kVersion))
                  .toJson(QJsonDocument::Compact));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    registerMappingTranslators();
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What readJsonObjectFile does with the bytes of a file.
    QJsonParseError error;
    const QJsonDocument document =
        parseOutsideJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return 0;
    const QJsonObject file = document.object();

    vey::refptr<StateMap> map = statetreetest::makeMap();
    auto* pending = new StateDeSerializer(map, kVersion);
    map->installDeserializer(pending);
    pending->load(file);
    {
        qm25fuzz::StateTree tree(map);
        tree.client.restoreState(1, nullptr);
        map->endRestore();

        StateDeSerializer subtree(map, QString());
        subtree.restoreSubtree(file, "/Client/Deck1", "/Client/");
    }
    return 0;
}
