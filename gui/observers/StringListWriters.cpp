/*
 * Gathers the texts of several properties, in the order given, into one string list property.
 */
#include "gui/observers/StringListWriters.h"

#include "core/statetree/Property.h"
#include "core/statetree/StringTranslator.h"
#include "translators/StringListTranslator.h"

void fillStringListFromProperties(const QList<vey::refptr<Property>>& sources,
                                  const vey::refptr<Property>& target)
{
    QStringList entries;
    for (const vey::refptr<Property>& source : sources) {
        // A single text adds one entry and a list adds all of its entries; a source of neither
        // kind is skipped.
        if (const vey::refptr<StringTranslator> text = translatorCast<StringTranslator>(source))
            entries << text->string();
        else if (const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(source))
            entries << list->entries();
    }
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(target);
    // An unchanged list is not written again.
    if (list && list->entries() != entries)
        list->setEntries(entries);
}
