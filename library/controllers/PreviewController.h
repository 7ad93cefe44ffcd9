#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class ITrackDataFactory;
class JobController;
namespace librarian {
class Librarian;
}

// The browser's preview of a track on the headphones, the node "Preview" under the library
// node. Least form: the track the GUI asks to preview ("PreviewTrackPath") and the stops of
// that preview; the player that plays it is not built yet.
class PreviewController : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    PreviewController(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
                      const vey::refptr<ITrackDataFactory>& trackDataFactory,
                      std::shared_ptr<librarian::Librarian> librarian, JobController* jobController);
    ~PreviewController() override;

    // The path of the track previewed; empty when none is.
    QString previewTrackPath() const;
    // Ends the preview, whatever it plays.
    Q_INVOKABLE void stopPreview();
    // Ends the preview when it plays one of the files (tracks the browser acts on). Players and
    // consoles keep it: their preview belongs to the browser alone.
    void stopPreviewOfTracks(const QStringList& paths);

private:
    bool m_playerOrConsole = false;
    vey::refptr<Property> m_previewTrackPath;
};
