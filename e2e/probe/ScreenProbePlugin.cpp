#include "e2e/probe/ScreenProbe.h"

#include <QGenericPlugin>

// Loaded into the player by the end-to-end test only:
// QT_PLUGIN_PATH=<this folder's parent> QT_QPA_GENERIC_PLUGINS=qm25probe:<socket path>.
class ScreenProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "qm25probe.json")

public:
    QObject* create(const QString& key, const QString& specification) override
    {
        if (key.compare(QLatin1String("qm25probe"), Qt::CaseInsensitive) != 0 || specification.isEmpty())
            return nullptr;
        return new ScreenProbe(specification);
    }
};

#include "ScreenProbePlugin.moc"
