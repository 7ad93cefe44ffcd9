/*
 * Reads and writes a URL stored as UTF-8 text followed by two flag bytes. The getters decode a
 * snapshot on every call, while setUrl builds a whole new value for replaceValue. JSON loading
 * goes through setUrl too, but only when the URL differs.
 */
#include "translators/UrlTranslator.h"

#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <QJsonObject>
#include <QJsonValue>

UrlTranslator::UrlTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

QUrl UrlTranslator::urlOf(const State& value)
{
    // The text in UTF-8, then the two flag bytes.
    if (value.type != StateTag::Url || value.size < 2)
        return QUrl();
    const uint8_t* bytes = value.bytes(0, value.size - 2);
    if (!bytes)
        return QUrl();
    QByteArray text(reinterpret_cast<const char*>(bytes), value.size - 2);
    // Cuts at the first NUL, so that a terminator after the text does not end up in the URL.
    if (const int end = text.indexOf('\0'); end >= 0)
        text.truncate(end);
    return QUrl(QString::fromUtf8(text));
}

QUrl UrlTranslator::url() const
{
    const State value = snapshot();
    if (value.type != StateTag::Url)
        qCDebug(lcTranslator) << "Url: Wrong Type";
    return urlOf(value);
}

bool UrlTranslator::editable() const
{
    const State value = snapshot();
    return value.type == StateTag::Url && value.size >= 2 && value.readOr<uint8_t>(value.size - 1, 1) != 0;
}

void UrlTranslator::setUrl(const QUrl& url)
{
    const State value = snapshot();
    if (value.type != StateTag::Url) {
        qCDebug(lcTranslator) << "Url: Wrong Type";
        return;
    }
    // The new value replaces the old one whole, so both flags must be carried over; the last byte
    // comes from editable().
    const bool first = value.size >= 2 && value.readOr<uint8_t>(value.size - 2, 0) != 0;
    replaceValue(StateValue::makeUrlState(url, first, editable()));
}

QString UrlTranslator::string() const
{
    return url().toString();
}

void UrlTranslator::notifyStateChanged()
{
    emit urlChanged();
    emit editableChanged();
    Translator::notifyStateChanged();
}

void UrlTranslator::toJson(QJsonObject& json, const State& state)
{
    json.insert(QStringLiteral("url"), urlOf(state).toString());
}

void UrlTranslator::fromJson(QJsonObject json)
{
    const QUrl incoming(json.value(QStringLiteral("url")).toString());
    // A missing key reads as an empty URL, so it replaces a non-empty one.
    if (incoming != url())
        setUrl(incoming);
}
