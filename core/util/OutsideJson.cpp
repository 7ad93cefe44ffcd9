#include "core/util/OutsideJson.h"

#include <QByteArray>
#include <QHash>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <vector>

namespace {

// Qt refuses deeper texts itself; the scan need not go further.
constexpr size_t MaxDepth = 1024;

struct Frame
{
    bool object = false;
    bool expectKey = false;
    QString key;
    // Keys seen so far, and whether one of their values was an array or object.
    QHash<QString, bool> keys;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the string whose opening quote is at i; i ends after the closing quote (or at the end).
QString readString(const QByteArray& text, int& i)
{
    QString out;
    const int n = text.size();
    int run = ++i;
    auto flush = [&](int end) { out += QString::fromUtf8(text.constData() + run, end - run); };
    while (i < n && text[i] != '"') {
        if (text[i] != '\\') {
            ++i;
            continue;
        }
        flush(i);
        if (++i >= n)
            break;
        const char c = text[i++];
        switch (c) {
        case 'b':
            out += QLatin1Char('\b');
            break;
        case 'f':
            out += QLatin1Char('\f');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'u': {
            int code = 0;
            int digits = 0;
            while (digits < 4 && i < n && hexValue(text[i]) >= 0) {
                code = code * 16 + hexValue(text[i++]);
                ++digits;
            }
            out += QChar(ushort(code));
            break;
        }
        default:
            out += QLatin1Char(c);
            break;
        }
        run = i;
    }
    flush(i);
    if (i < n)
        ++i;
    return out;
}

// The offset of the first reason to refuse the text before Qt parses it, or -1.
int scan(const QByteArray& text, QJsonParseError::ParseError& reason)
{
    // Qt ends a key at a raw NUL, so keys told apart here would meet there as one; JSON has no
    // raw NUL anywhere.
    const int nul = text.indexOf('\0');
    if (nul >= 0) {
        reason = QJsonParseError::IllegalValue;
        return nul;
    }
    std::vector<Frame> stack;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const char c = text[i];
        Frame* top = stack.empty() ? nullptr : &stack.back();
        switch (c) {
        case '"': {
            const int at = i;
            const bool isKey = top && top->object && top->expectKey;
            QString s = readString(text, i);
            if (isKey) {
                const auto seen = top->keys.constFind(s);
                if (seen != top->keys.constEnd() && seen.value()) {
                    reason = QJsonParseError::IllegalValue;
                    return at;
                }
                if (seen == top->keys.constEnd())
                    top->keys.insert(s, false);
                top->key = std::move(s);
                top->expectKey = false;
            }
            continue;
        }
        case '{':
        case '[':
            if (top && top->object && !top->expectKey)
                top->keys[top->key] = true;
            if (stack.size() >= MaxDepth) {
                reason = QJsonParseError::DeepNesting;
                return i;
            }
            stack.push_back(Frame{c == '{', c == '{', QString(), {}});
            break;
        case '}':
        case ']':
            if (top)
                stack.pop_back();
            break;
        case ',':
            if (top && top->object)
                top->expectKey = true;
            break;
        default:
            break;
        }
        ++i;
    }
    return -1;
}

} // namespace

QJsonDocument parseOutsideJson(const QByteArray& text, QJsonParseError* error)
{
    QJsonParseError::ParseError reason = QJsonParseError::NoError;
    const int at = scan(text, reason);
    if (at >= 0) {
        if (error) {
            error->offset = at;
            error->error = reason;
        }
        return QJsonDocument();
    }
    return QJsonDocument::fromJson(text, error);
}

QString jsonValueToString(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'f', 0);
    return QString();
}
