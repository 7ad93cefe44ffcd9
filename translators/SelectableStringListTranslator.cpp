#include "translators/SelectableStringListTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>

#include <cstring>

using namespace translators;
namespace Layout = StringListLayout;
namespace Extra = SelectableStringListLayout;

namespace {

int32_t maskBytesOf(int32_t count)
{
    return (count + 7) / 8;
}

// A tag-5 value whose bit set lies inside it; offsets are checked, so a value from a peer or a
// file cannot make a reader leave the buffer.
bool usable(const State& v)
{
    return v.type == StateTag::SelectableStringList && v.size > 0 && StateValue::isWellFormed(v);
}

const int selectionMetaType = qRegisterMetaType<QList<int>>("QList<int>");

} // namespace

SelectableStringListTranslator::SelectableStringListTranslator(const vey::WeakRef<Property>& property)
    : StringListTranslator(property)
{
    Q_UNUSED(selectionMetaType)
}

bool SelectableStringListTranslator::acceptsValue(const State& value) const
{
    return value.type == StateTag::SelectableStringList;
}

QList<int> SelectableStringListTranslator::selectionOf(const State& v) const
{
    QList<int> result;
    if (!usable(v))
        return result;
    const int32_t bytes = maskBytesOf(get<int32_t>(v.data, Layout::Count));
    const int32_t offset = get<int32_t>(v.data, Extra::SelectionOffset);
    for (int32_t byte = 0; byte < bytes; ++byte) {
        const uint8_t bits = v.data[offset + byte];
        for (int bit = 0; bit < 8; ++bit) {
            if (bits & (1u << bit))
                result.append(8 * byte + bit);
        }
    }
    return result;
}

QList<int> SelectableStringListTranslator::selection() const
{
    return selectionOf(snapshot());
}

QStringList SelectableStringListTranslator::selectedEntries() const
{
    const State v = snapshot();
    if (!usable(v))
        return QStringList();
    const QStringList all = entries();
    QStringList result;
    for (int index : selectionOf(v)) {
        // Stray bits behind the last entry name no text.
        if (index < all.size())
            result.append(all.at(index));
    }
    return result;
}

void SelectableStringListTranslator::setSelection(const QList<int>& selection)
{
    const State v = snapshot();
    if (!usable(v))
        return;
    if (selection.isEmpty() && !selectionCanBeEmpty())
        return;
    const int32_t n = get<int32_t>(v.data, Layout::Count);
    QByteArray bits(maskBytesOf(n), '\0');
    for (int index : selection) {
        if (index >= 0 && index < n)
            bits[index / 8] = char(uint8_t(bits[index / 8]) | uint8_t(1u << (index % 8)));
    }
    writeValue(makeByteCommand(SetSelection, bits.constData(), bits.size()));
}

bool SelectableStringListTranslator::selectionCanBeEmpty() const
{
    const State v = snapshot();
    return usable(v) && v.data[Extra::CanBeEmpty] != 0;
}

void SelectableStringListTranslator::setSelectionCanBeEmpty(bool canBeEmpty)
{
    const State v = snapshot();
    if (!usable(v) || canBeEmpty == (v.data[Extra::CanBeEmpty] != 0))
        return;
    writeValue(makeCommand(SetSelectionCanBeEmpty, uint8_t(canBeEmpty ? 1 : 0)));
}

State SelectableStringListTranslator::transformValue(const State& current, const State& incoming)
{
    if (current.type != StateTag::SelectableStringList)
        return current;
    switch (incoming.type) {
    case Select:
    case StoreIndex:
    case SetEditable:
        return StringListTranslator::transformValue(current, incoming);
    case SetSelection: {
        if (!usable(current))
            return current;
        const int32_t bytes = maskBytesOf(get<int32_t>(current.data, Layout::Count));
        State result = privateCopy(current);
        const int32_t offset = get<int32_t>(result.data, Extra::SelectionOffset);
        // A short command leaves the rest of the set clear rather than reading past its end.
        std::memset(result.data + offset, 0, size_t(bytes));
        if (incoming.data && incoming.size > 0)
            std::memcpy(result.data + offset, incoming.data, size_t(std::min(bytes, incoming.size)));
        return result;
    }
    case SetSelectionCanBeEmpty: {
        if (!usable(current) || !incoming.data || incoming.size < 1)
            return current;
        State result = privateCopy(current);
        result.data[Extra::CanBeEmpty] = incoming.data[0];
        return result;
    }
    default:
        return current;
    }
}

void SelectableStringListTranslator::notifyStateChanged()
{
    emit selectionChanged();
    StringListTranslator::notifyStateChanged();
}

void SelectableStringListTranslator::toJson(QJsonObject& json, const State& state)
{
    StringListTranslator::toJson(json, state);
    QJsonArray indices;
    for (int index : selectionOf(state))
        indices.append(index);
    json.insert(QStringLiteral("selection"), indices);
}

void SelectableStringListTranslator::fromJson(QJsonObject json)
{
    QList<int> indices;
    for (const QJsonValue& element : json.value(QStringLiteral("selection")).toArray())
        indices.append(saturatingTruncate<int>(element.toDouble(0.0)));
    setSelection(indices);
    StringListTranslator::fromJson(json);
}
