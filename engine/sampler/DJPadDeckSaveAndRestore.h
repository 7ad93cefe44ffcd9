#pragma once

#include "core/statetree/StateSerializer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

class StateMap;
class StateNode;

// Sets of a pad deck (the clip deck's sampler, the drum deck): the deck node's subtree as a
// JSON set file in the sets folder, and set bundles that carry a set with its pads' audio
// files to another player. The owning control decides when; this part does the file work
// and reports by its results only.
class DJPadDeckSaveAndRestore : public StateTransformer
{
public:
    static constexpr uint32_t ClipSetMagic = 0x736D7374; // "smst"
    static constexpr uint32_t DrumSetMagic = 0x6472646B; // "drdk"
    static constexpr int32_t BundleVersion = 14;
    // Idle passes after a load during which a second load and set-name changes are ignored.
    static constexpr int RestoreTicks = 3;

    // setsLocation: the client location of the sets folder ("SamplerSetsPath" or
    // "DrumDecksPath"); the folders are read from "/Client/Locations" when used, so that a
    // changed drive is followed. owner: the deck node, which holds the state map.
    DJPadDeckSaveAndRestore(int deckIndex, int padCount, const QString& jsonExtension,
                            const QString& bundleExtension, const QString& version,
                            const QString& setsLocation, const QString& kindWord, StateNode* owner);
    ~DJPadDeckSaveAndRestore() override;

    // Export only: a pad's "SamplePath" becomes the placeholder path of its file in the bundle.
    State transform(const QString& path, const State& value) override;

    // name: a set file name ending in the JSON extension, inside the sets folder or absolute.
    bool loadSet(const QString& name);
    // name: a set name (the extension is added) or the absolute path of an existing set file.
    bool saveSet(const QString& name);
    // path: the absolute path of the bundle, ending in the bundle extension.
    bool exportSet(const QString& path);

    // A set is being read into the tree: its values are no requests for more file work.
    bool loadingSet() const { return m_loadingSet; }
    int restoreCountdown() const { return m_loadCountdown.load(); }
    void setRestored() { m_loadCountdown.store(RestoreTicks); }
    // The owner's idle pass.
    void idleTick()
    {
        if (m_loadCountdown.load() > 0)
            m_loadCountdown.fetch_sub(1);
    }

    QString setsFolder() const;
    QString importedAudioFolder() const;
    // "<imported audio>/ClipDeck": where the sounds of imported sets live.
    QString kindAudioFolder() const;
    // "$ImportedAudio/ClipDeck/"
    QString placeholderPrefix() const { return m_placeholderPrefix; }
    // "/Engine/Deck1/Sampler/"
    QString nodePath() const { return m_nodePath; }
    QString jsonExtension() const { return m_jsonExtension; }
    // The set file a save or load text names: empty for an empty text; an existing set file
    // as it is; else the text inside the sets folder, with the JSON extension.
    QString setFileFor(const QString& text) const;

    // The bundle names the last export gave the pads' files (empty for pads without a file
    // of their own), and the export's set name.
    const QStringList& exportNames() const { return m_fileNames; }
    QString exportedSetName() const { return m_setName; }

    // The overwrite question of a save; true to overwrite. It must be asked on the GUI thread.
    // Without one installed an existing file is never overwritten.
    using OverwriteQuestion = std::function<bool(const QString& text, const QString& informativeText)>;
    static void setOverwriteQuestion(OverwriteQuestion question);

private:
    QString padSamplePath(int pad) const;
    QString location(const QString& key) const;
    // A relative name stays inside the folder; null for one that would leave it.
    QString insideFolder(const QString& folder, const QString& name) const;

    QStringList m_fileNames;
    QString m_setName;
    int m_deckIndex;
    int m_padCount;
    QString m_jsonExtension;
    QString m_bundleExtension;
    QString m_nodePath;
    QString m_version;
    QString m_setsLocation;
    QString m_kindWord;
    QString m_placeholderPrefix;
    QString m_nodeName;
    StateNode* m_owner;
    std::atomic<int> m_loadCountdown{0};
    bool m_loadingSet = false;
};

// The next copy name, in place: kick → kick(2), kick(2) → kick(3), kick (9) → kick (10),
// kick(1) → kick(1)(2), kick(100) → kick(100)(2), (5) → (5)(2).
void incrementNameSuffix(QString& name);
QString appendCopyNumber(const QString& name);
