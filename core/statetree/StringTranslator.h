#pragma once

#include "core/statetree/Translator.h"

// Text properties (tag 8): names, paths, labels and locations.
class StringTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(QString translatedString READ translatedString NOTIFY stringChanged)
    Q_PROPERTY(bool isExistingPath READ isExistingPath)
    Q_PROPERTY(bool isExistingFile READ isExistingFile)

public:
    explicit StringTranslator(const vey::WeakRef<Property>& property);

    QString string() const override;
    bool editable() const;
    QString translatedString() const;
    bool isExistingPath() const;
    bool isExistingFile() const;

    // Writes only when the text changes; keeps the editable flag.
    void setString(const QString& text) { setStringValue(text); }
    // A null pointer counts as the empty text.
    void setStringValueUtf8(const char* text);
    // Writes the flag even when it is already set that way.
    void setEditable(bool editable);

    virtual QString valueKind() const;
    void notifyStateChanged() override;

signals:
    void stringChanged();
    void editableChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
};
