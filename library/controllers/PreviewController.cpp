#include "library/controllers/PreviewController.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/util/ConfigAccessors.h"

PreviewController::PreviewController(vey::INode* parent, const std::string& name,
                                     const vey::refptr<StateMap>& stateMap,
                                     const vey::refptr<ITrackDataFactory>&,
                                     std::shared_ptr<librarian::Librarian>, JobController*)
    : QObject(nullptr), RefcountedStateNode(parent, name, stateMap),
      m_playerOrConsole(stateMap && isPlayerOrConsole(stateMap))
{
    m_previewTrackPath = createProperty("PreviewTrackPath", StateValue::makeEmptyString());
}

PreviewController::~PreviewController() = default;

QString PreviewController::previewTrackPath() const
{
    return m_previewTrackPath ? StateValue::stringText(m_previewTrackPath->currentValue()) : QString();
}

void PreviewController::stopPreview()
{
    if (previewTrackPath().isEmpty())
        return;
    if (const vey::refptr<Translator> path = translatorOf(m_previewTrackPath.get()))
        path->setStringValue(QString());
}

void PreviewController::stopPreviewOfTracks(const QStringList& paths)
{
    if (m_playerOrConsole)
        return;
    const QString previewed = previewTrackPath();
    if (!previewed.isEmpty() && paths.contains(previewed))
        stopPreview();
}
