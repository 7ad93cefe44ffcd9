#include "statetree/StateDump.h"

#include "statetree/ChildListTranslator.h"
#include "statetree/Property.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "statetree/Translator.h"

#include <QSaveFile>
#include <QTextStream>

bool writeStateDump(QTextStream& stream, StateMap* stateMap, const QString& path)
{
    if (!stateMap)
        return false;
    const QString leaf = path.left(path.lastIndexOf(QLatin1Char('/')));
    const QByteArray leafKey = leaf.toUtf8();
    if (stateMap->hasProperty(leafKey)) {
        // The display text, so that a dump can be read back ("key<tab>#aarrggbb" for colours).
        vey::refptr<Translator> translator = stateMap->findProperty(leafKey)->translator();
        stream << leaf << '\t' << (translator ? translator->string() : QString()) << '\n';
        return true;
    }
    const QByteArray childListKey = (path + QStringLiteral("children")).toUtf8();
    if (!stateMap->hasProperty(childListKey))
        return true;
    vey::refptr<Property> childList = stateMap->findProperty(childListKey);
    if (childList->type() != StateTag::ChildList)
        return false;
    vey::refptr<ChildListTranslator> entries = toChildListTranslator(childList.get());
    if (!entries)
        return false;
    const QStringList names = stringListFromCallback(entries.get());
    for (const QString& name : names) {
        if (!writeStateDump(stream, stateMap, path + name + QLatin1Char('/')))
            return false;
    }
    return true;
}

bool writeStateDumpFile(const QString& fileName, StateMap* stateMap, const QString& path)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const bool written = writeStateDump(stream, stateMap, path);
    stream.flush();
    // Committed even after a failed branch: the lines written so far are what the dump gives.
    return file.commit() && written;
}
