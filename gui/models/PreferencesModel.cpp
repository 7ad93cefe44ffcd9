#include "gui/models/PreferencesModel.h"

#include "translators/StringListTranslator.h"

PreferencesModel::PreferencesModel(const vey::refptr<StringListTranslator>& syncMode, QObject* parent)
    : QObject(parent), m_translator(syncMode)
{
    if (!m_translator)
        return;
    connect(m_translator.get(), &Translator::stateChanged, this, [this] {
        m_syncMode = m_translator->string();
        emit syncModeChanged(m_syncMode);
    });
    // The one-screen player starts each run on the default sync mode. Once, here: reset from
    // the change handler, every selection would be undone at once.
    m_translator->setValueToDefault();
}

PreferencesModel::~PreferencesModel() = default;

void PreferencesModel::setSyncMode(const QString& text)
{
    if (text == m_syncMode)
        return;
    m_syncMode = text;
    emit syncModeChanged(m_syncMode);
}

QStringList PreferencesModel::syncModes() const
{
    return m_translator ? m_translator->entries() : QStringList();
}

void PreferencesModel::selectSyncMode(uint index)
{
    if (m_translator && index < uint(m_translator->numEntries()))
        m_translator->setCurrentIndex(int(index));
}
