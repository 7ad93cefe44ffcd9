/*
 * Reads the file line by line: a key up to the first white space, then its value. Each colour goes
 * through the property's colour translator, and keys with a matching value are collected and
 * stored in one step at the end.
 */
#include "gui/application/SchemeFile.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/ColorTranslator.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

bool readSchemeFile(const QString& fileName, StateMap* map, const QString& prefix, Property* matchList,
                    const QString& pattern)
{
    QFile file(fileName);
    if (!map || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QRegularExpression wanted(QRegularExpression::anchoredPattern(pattern));
    QStringList matched;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Tested before trimming, so an indented '#' begins a key.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QString trimmed = line.trimmed();
        int split = 0;
        // Any white space splits: "a", a tab and "#ff102030" give the key "a" and the value
        // "#ff102030".
        while (split < trimmed.size() && !trimmed.at(split).isSpace())
            ++split;
        const QString key = trimmed.left(split).trimmed();
        if (key.isEmpty())
            continue;
        const QString value = trimmed.mid(split).trimmed();

        const vey::refptr<Property> property = map->findProperty((prefix + key).toUtf8());
        // A text property keeps its type: it has no colour to take the line.
        if (property->currentValue().type != StateTag::String)
            property->setState(StateValue::makeColorFromString(QString()));
        // Comes after the colour state is set, since the translator has to fit the property's
        // type.
        if (const vey::refptr<ColorTranslator> colour = translatorAs<ColorTranslator>(property))
            colour->setString(value);
        if (!pattern.isEmpty() && wanted.match(value).hasMatch())
            matched << key;
    }
    // Also written when nothing matched, which replaces an older list.
    if (matchList)
        matchList->setState(StateValue::fromQStringList(matched));
    return true;
}
