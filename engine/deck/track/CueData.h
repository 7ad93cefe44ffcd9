#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>

#include <array>
#include <cstdint>
#include <vector>

// The main cue and the eight quick cues (hot cues) of one track. Owned by the track's
// track-data object; the deck controls, importers and the GUI read and edit it. Positions are
// in samples of the track; -1.0 means "not set".
class CueData : public QObject
{
    Q_OBJECT

public:
    static constexpr int QuickCueCount = 8;

    struct QuickCue
    {
        QByteArray name;
        double position = -1.0;
        // Alpha, red, green, blue; all zero when unset.
        std::array<uint8_t, 4> color{{0, 0, 0, 0}};
    };

    CueData();

    // Read by the deck's play/cue control directly.
    double mainCuePosition = -1.0;
    double autoMainCuePosition = -1.0;
    bool mainCueSetExplicitly = false;

    // The range-checked accessors throw std::out_of_range for an index >= 8.
    const QuickCue& quickCue(uint32_t cueIndex) const { return m_quickCues.at(cueIndex); }
    QByteArray quickCueName(uint32_t cueIndex) const { return m_quickCues.at(cueIndex).name; }
    void setQuickCuePosition(uint32_t cueIndex, double position);
    void setQuickCueName(uint32_t cueIndex, const QByteArray& name);
    void setQuickCueColor(uint32_t cueIndex, const QColor& color);

    // The quick-cue blob (before compression).
    QByteArray serialize() const;
    // Replaces every quick cue and the main-cue members; throws std::length_error for a count
    // other than 8 or a blob shorter than its records, changing nothing then.
    void deserialize(const QByteArray& blob);

    // QML calls these with any index: an index out of range gives the neutral value and a
    // warning instead of an exception that would end the program.
    Q_INVOKABLE double quickCuePosition(uint32_t cueIndex) const;
    Q_INVOKABLE QColor quickCueColor(uint32_t cueIndex) const;
    Q_INVOKABLE bool exists(uint32_t cueIndex) const;

signals:
    void changed();
    void changedRemotely();
    void nameChanged();
    void colorChanged();
    void mainCueChanged(int sourceIndex);

private:
    std::vector<QuickCue> m_quickCues;
};
