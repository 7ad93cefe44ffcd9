#pragma once

// Reading and switching the library controllers' properties through their translators: one
// reading of a text or a selected entry for the library controller, the collection controllers,
// the sidebars and the file browser.

#include "core/statetree/Property.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QString>
#include <QStringList>

namespace librarianControllerSupport {

inline bool isOn(const vey::refptr<Property>& property)
{
    const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property);
    return flag && flag->state();
}

inline void turn(const vey::refptr<Property>& property, bool on)
{
    if (const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property))
        flag->toggle(on);
}

inline QString textOf(const vey::refptr<Property>& property)
{
    return property ? StateValue::stringText(property->currentValue()) : QString();
}

inline QString selectedEntry(const vey::refptr<Property>& property)
{
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    if (!list)
        return QString();
    const QStringList entries = list->entries();
    const int index = list->currentIndex();
    return index >= 0 && index < entries.size() ? entries.at(index) : QString();
}

} // namespace librarianControllerSupport
