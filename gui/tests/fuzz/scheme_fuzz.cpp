// Colour-scheme files as a skin folder may hold them: read with both of the scheme's patterns.

#include "core/tests/fuzz/FuzzSupport.h"
#include "core/tests/StateTreeTestSupport.h"

#include "gui/application/SchemeFile.h"
#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"
#include "translators/StringListTranslator.h"

#include <QColor>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

// Q_INIT_RESOURCE declares its function where it is used: outside any namespace.
static void initSchemeResources()
{
    Q_INIT_RESOURCE(scheme);
}

namespace {

// The lines a scheme dump writes: the key, a tab and the colour's display text.
QByteArray dumpLines(const std::vector<std::pair<const char*, QColor>>& colours)
{
    vey::refptr<StateMap> map = statetreetest::makeMap();
    QByteArray text("# written by the scheme dump\n");
    for (const auto& [key, colour] : colours) {
        vey::refptr<Property> property =
            map->createProperty(QByteArray("/Scheme/") + key, StateValue::makeColor(colour), false);
        vey::refptr<Translator> translator = property->translator();
        text += QByteArray(key) + '\t' + (translator ? translator->string() : QString()).toUtf8() + '\n';
    }
    return text;
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    initSchemeResources();
    QFile builtIn(QStringLiteral(":/Default.scheme"));
    if (builtIn.open(QIODevice::ReadOnly))
        seeds.add(builtIn.readAll());
    seeds.add(dumpLines({{"Background", QColor(0, 0, 0)},
                         {"Accent", QColor(255, 128, 0, 200)},
                         {"Text", QColor(Qt::white)}}));
    seeds.add("  #Indented\t#00112233  \nOnlyKey\n\nNamed red\nNine #123456789\n");
}

QString scratchFile()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("Input.scheme"));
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
    const QString path = scratchFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    vey::refptr<StateMap> map = statetreetest::makeMap();
    vey::refptr<Property> matches =
        map->createProperty(QByteArray("/Temp/SchemeChildren"), StateValue::fromQStringList({}), false);
    // The scheme's two reads, kept below a prefix of their own so that no key names the list.
    const QString prefix = QStringLiteral("/Scheme/");
    for (const char* pattern : {"#[0-9a-fA-F]{6,8}", ".*"}) {
        qm25fuzz::check(readSchemeFile(path, map.get(), prefix, matches.get(), QString::fromLatin1(pattern)),
                        "a written file opens");
        // Every key comes from a line of its own (a list value keeps its entries apart by NULs,
        // so a key holding NULs reads back as several).
        const auto list = translatorCast<StringListTranslator>(matches);
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
        const int lines = bytes.count('\n') + bytes.count('\r') + bytes.count('\0') + 1;
        qm25fuzz::check(list && list->entries().size() <= lines, "no more matched keys than lines");
    }
    return 0;
}
