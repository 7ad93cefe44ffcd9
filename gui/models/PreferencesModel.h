#pragma once

#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QStringList>

class StringListTranslator;

// The application sync-mode preference on the one-screen player: its text, its choices and a
// selection by index.
class PreferencesModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString syncMode READ syncMode WRITE setSyncMode NOTIFY syncModeChanged)
    Q_PROPERTY(QStringList syncModes READ syncModes CONSTANT)

public:
    explicit PreferencesModel(const vey::refptr<StringListTranslator>& syncMode, QObject* parent = nullptr);
    ~PreferencesModel() override;

    QString syncMode() const { return m_syncMode; }
    // Only the shown text; the preference changes through selectSyncMode.
    void setSyncMode(const QString& text);
    QStringList syncModes() const;

signals:
    void syncModeChanged(const QString& syncMode);

public slots:
    // An index outside the choices changes nothing.
    void selectSyncMode(uint index);

private:
    vey::refptr<StringListTranslator> m_translator;
    QString m_syncMode;
};
