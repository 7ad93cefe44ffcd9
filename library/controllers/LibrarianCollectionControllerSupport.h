#pragma once

// The collection kinds' flag bits and reading the controller's properties; shared by the
// files of LibrarianCollectionController and by nothing else.

#include "core/statetree/Property.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/StringListTranslator.h"

#include <QString>
#include <QStringList>

namespace collectionControllerSupport {

constexpr int kFolder = 0x8;
constexpr int kPlaylist = 0x10;
constexpr int kCrate = 0x4;
constexpr int kWholeDevice = 0x2;
constexpr int kRavudedo = 0x1000;
constexpr int kPlayOrderColumn = 24;

inline QString textOf(const vey::refptr<Property>& property)
{
    return property ? StateValue::stringText(property->currentValue()) : QString();
}

// The selected entry of a list property (the sidebar's collection), else the text.
inline QString entryOf(const vey::refptr<Property>& property)
{
    if (const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property)) {
        const QStringList entries = list->entries();
        const int index = list->currentIndex();
        return index >= 0 && index < entries.size() ? entries.at(index) : QString();
    }
    return textOf(property);
}

} // namespace collectionControllerSupport
