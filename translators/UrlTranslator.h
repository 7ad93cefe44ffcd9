#pragma once

#include "core/statetree/Translator.h"

#include <QUrl>

// A URL (tag 27): the text and the editable flag; a request such as "import this file and
// load it" is written as a URL.
class UrlTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)

public:
    explicit UrlTranslator(const vey::WeakRef<Property>& property);

    QUrl url() const;
    // Writes the URL, keeping the flags.
    void setUrl(const QUrl& url);
    bool editable() const;
    QString string() const override;
    Q_INVOKABLE QString valueKind() const { return QStringLiteral("DiscreteValue"); }

    // The URL of a Url value; empty for another tag.
    static QUrl urlOf(const State& value);

    void notifyStateChanged() override;

signals:
    void urlChanged();
    void editableChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
};
