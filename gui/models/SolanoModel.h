#pragma once

#include "gui/models/LibraryControlModel.h"
#include "gui/models/MixerControlModel.h"
#include "gui/models/PadsControlModel.h"
#include "gui/models/PreferencesModel.h"
#include "gui/models/TrackInfoModel.h"

#include "core/refcount/Refcounted.h"

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QStringList>

class ButtonModel;
class StateMap;

// A deck's play and cue buttons.
class TransportControlsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* playButton READ playButton NOTIFY playButtonChanged)
    Q_PROPERTY(QObject* cueButton READ cueButton NOTIFY cueButtonChanged)

public:
    TransportControlsModel(StateMap* map, int deckNumber, QObject* parent);

    QObject* playButton() const;
    QObject* cueButton() const;
    ButtonModel* play() const { return m_play; }
    ButtonModel* cue() const { return m_cue; }

    // Qt's Shift modifier: cue held with it sets the cue point.
    static constexpr int ShiftModifier = 0x02000000;

signals:
    void playButtonChanged();
    void cueButtonChanged();

private:
    ButtonModel* m_play = nullptr;
    ButtonModel* m_cue = nullptr;
};

// One deck of the one-screen player: its transport, its track information and the pad mode
// its four mode buttons and its shift button select.
class DeckModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        TransportControlsModel* transportControls READ transportControls NOTIFY transportControlsChanged)
    Q_PROPERTY(TrackInfoModel* trackInfo READ trackInfo NOTIFY trackInfoChanged)
    Q_PROPERTY(PadsControlModel* padsControl READ padsControl NOTIFY padsControlChanged)
    Q_PROPERTY(int performancePadsMode READ performancePadsMode WRITE setPerformancePadsMode NOTIFY
                   performancePadsModeChanged)
    Q_PROPERTY(int performancePadsModeGroup READ performancePadsModeGroup WRITE setPerformancePadsModeGroup
                   NOTIFY performancePadsModeGroupChanged)
    Q_PROPERTY(QStringList performancePadsModeGroupNames READ performancePadsModeGroupNames CONSTANT)
    Q_PROPERTY(bool shiftMode READ shiftMode WRITE setShiftMode NOTIFY shiftModeChanged)

public:
    enum PerformancePadsMode
    {
        Cue = 0,
        LoopRegion = 1,
        ManualLoop = 2,
        AutoLoop = 3,
        LoopRoll = 4,
        Slicer = 5,
        SlicerFixed = 6,
    };
    Q_ENUM(PerformancePadsMode)

    // `deckIndex` is 0-based.
    DeckModel(StateMap* map, int deckIndex, QObject* parent);
    ~DeckModel() override;

    TransportControlsModel* transportControls() const { return m_transport; }
    TrackInfoModel* trackInfo() const { return m_trackInfo; }
    PadsControlModel* padsControl() const { return m_padsControl; }
    int performancePadsMode() const { return m_mode; }
    int performancePadsModeGroup() const { return m_group; }
    QStringList performancePadsModeGroupNames() const;
    bool shiftMode() const { return m_shift; }
    const QList<PadsControlModel*>& padsControls() const { return m_padsControls; }

    // Only the number; the shown pads change through selectPerformancePadsMode.
    void setPerformancePadsMode(int mode);
    void setPerformancePadsModeGroup(int group);
    void setShiftMode(bool shift);
    // Shows the pads of a mode: the pads left are deactivated, the new ones activated. An index
    // outside the modes is ignored.
    void selectPerformancePadsMode(unsigned index);

signals:
    void transportControlsChanged();
    void trackInfoChanged();
    void padsControlChanged();
    void performancePadsModeChanged();
    void performancePadsModeGroupChanged();
    void shiftModeChanged(bool shift);

public slots:
    // Button 0 shows the cues; buttons 1 to 3 each alternate the two modes of their group.
    void onPerformanceModeButtonClicked(int index);
    void onShiftButtonClicked();

private:
    QList<PadsControlModel*> m_padsControls;
    PadsControlModel* m_padsControl = nullptr;
    TransportControlsModel* m_transport = nullptr;
    TrackInfoModel* m_trackInfo = nullptr;
    int m_mode = -1;
    int m_group = -1;
    bool m_shift = false;
};

// The one-screen player's toolbar; nothing fills its two buttons yet.
class ToolbarModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* mixerButton READ mixerButton NOTIFY mixerButtonChanged)
    Q_PROPERTY(QObject* crossfaderButton READ crossfaderButton NOTIFY crossfaderButtonChanged)

public:
    explicit ToolbarModel(QObject* parent) : QObject(parent) {}
    QObject* mixerButton() const { return nullptr; }
    QObject* crossfaderButton() const { return nullptr; }

signals:
    void mixerButtonChanged();
    void crossfaderButtonChanged();
};

// The root of the one-screen player's models, which its skin finds as "SolanoModel": every
// model reaches the engine only through state properties.
class SolanoModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<DeckModel> deckList READ deckList CONSTANT)
    Q_PROPERTY(ToolbarModel* toolbar READ toolbar NOTIFY toolbarChanged)
    Q_PROPERTY(MixerControlModel* mixerControl READ mixerControl NOTIFY mixerControlChanged)
    Q_PROPERTY(
        CrossfaderControlModel* crossfaderControl READ crossfaderControl NOTIFY crossfaderControlChanged)
    Q_PROPERTY(LibraryControlModel* libraryControl READ libraryControl NOTIFY libraryControlChanged)
    Q_PROPERTY(AnalyzerModel* analyzer READ analyzer WRITE setAnalyzer NOTIFY analyzerChanged)
    Q_PROPERTY(PreferencesModel* preferences READ preferences WRITE setPreferences NOTIFY preferencesChanged)

public:
    explicit SolanoModel(const vey::refptr<StateMap>& map);
    ~SolanoModel() override;

    QQmlListProperty<DeckModel> deckList();
    const QList<DeckModel*>& decks() const { return m_decks; }
    ToolbarModel* toolbar() const { return m_toolbar; }
    MixerControlModel* mixerControl() const { return m_mixer; }
    CrossfaderControlModel* crossfaderControl() const { return m_crossfader; }
    LibraryControlModel* libraryControl() const { return m_library; }
    AnalyzerModel* analyzer() const { return m_analyzer; }
    PreferencesModel* preferences() const { return m_preferences; }
    void setAnalyzer(AnalyzerModel* analyzer);
    void setPreferences(PreferencesModel* preferences);

signals:
    void toolbarChanged();
    void mixerControlChanged();
    void crossfaderControlChanged();
    void libraryControlChanged();
    void analyzerChanged();
    void preferencesChanged();

private:
    static void appendDeck(QQmlListProperty<DeckModel>* list, DeckModel* deck);
    static int deckCount(QQmlListProperty<DeckModel>* list);
    static DeckModel* deckAt(QQmlListProperty<DeckModel>* list, int index);
    static void clearDecks(QQmlListProperty<DeckModel>* list);

    vey::refptr<StateMap> m_map;
    QList<DeckModel*> m_decks;
    ToolbarModel* m_toolbar = nullptr;
    MixerControlModel* m_mixer = nullptr;
    CrossfaderControlModel* m_crossfader = nullptr;
    LibraryControlModel* m_library = nullptr;
    AnalyzerModel* m_analyzer = nullptr;
    PreferencesModel* m_preferences = nullptr;
};

// The QML module "Solano" 1.0; only the one-screen player has it. Later calls do nothing.
void registerSolanoQmlTypes();
