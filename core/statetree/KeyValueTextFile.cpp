#include "core/statetree/KeyValueTextFile.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

#include <QFile>
#include <QRegExp>
#include <QTextStream>

bool loadKeyValueTextFile(const QString& fileName, StateMap* stateMap, const QString& pathPrefix)
{
    QFile file(fileName);
    if (!stateMap || !file.open(QIODevice::ReadOnly))
        return false;
    QTextStream in(&file);
    const QRegExp blank(QStringLiteral("[\\s\\t]"));
    while (!in.atEnd()) {
        const QString raw = in.readLine();
        if (raw.startsWith(QLatin1Char('#')))
            continue;
        const QString line = raw.trimmed();
        const int split = blank.indexIn(line);
        const QString key = (split < 0 ? line : line.left(split)).trimmed();
        if (key.isEmpty())
            continue;
        const QString value = split < 0 ? QString() : line.mid(split).trimmed();
        vey::refptr<Property> property = stateMap->findProperty((pathPrefix + key).toUtf8());
        if (property->type() != StateTag::String)
            property->set(StateValue::makeEmptyString(), false);
        if (vey::refptr<StringTranslator> text = translatorCast<StringTranslator>(property))
            text->setStringValue(value);
    }
    return true;
}
