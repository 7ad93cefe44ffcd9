#pragma once

#include <QColor>
#include <QObject>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One saved loop of a track. Its own slots act on the region alone and do not compare first;
// the LoopData slots compare and also emit the LoopData signals.
class LoopRegion : public QObject
{
    Q_OBJECT

public:
    LoopRegion() = default;

signals:
    void nameChanged();
    void inPositionChanged();
    void outPositionChanged();
    void isFilledChanged();
    void colorChanged();
    void isLockedChanged();

public slots:
    bool isFilled() const { return m_inSet && m_outSet; }
    bool loopInSet() const { return m_inSet; }
    bool loopOutSet() const { return m_outSet; }
    QColor color() const { return QColor(m_color[1], m_color[2], m_color[3], m_color[0]); }
    std::string name() const { return m_name; }
    double loopIn() const { return m_in; }
    double loopOut() const { return m_out; }
    void setName(std::string newName);
    void setLoopIn(double loopInPosition);
    void setLoopOut(double loopOutPosition);
    void unsetLoopIn();
    void unsetLoopOut();
    void setFilled(bool filled);
    void setColor(QColor color);
    bool lock();
    void unlock();
    bool isLocked() const { return m_locked; }

public:
    // Alpha, red, green, blue, as the loop blob stores them.
    const std::array<uint8_t, 4>& colorBytes() const { return m_color; }
    // Loading from the loop blob: every field as stored, unlocked.
    void restore(std::string name, double in, double out, bool inSet, bool outSet,
                 const std::array<uint8_t, 4>& argb);

private:
    std::string m_name;
    double m_in = -1.0;
    double m_out = -1.0;
    bool m_inSet = false;
    bool m_outSet = false;
    bool m_locked = false;
    std::array<uint8_t, 4> m_color{{0, 0, 0, 0}};
};

// The eight saved loops of a track, owned by its track-data object. The region count never
// changes; loading replaces the region objects, so holders of a region pointer fetch it again
// after `changed`.
class LoopData : public QObject
{
    Q_OBJECT

public:
    static constexpr int RegionCount = 8;

    LoopData();
    ~LoopData() override;

    // Replaces every region from a loop blob. An empty blob changes nothing; a count other than
    // 8 or a blob shorter than its regions throws std::length_error and changes nothing.
    void deserialize(const std::vector<uint8_t>& blob);

signals:
    void changed();
    void changedRemotely();
    void nameChanged();
    void colorChanged();

public slots:
    std::string name(uint32_t loopRegionIndex);
    double loopIn(uint32_t loopRegionIndex);
    double loopOut(uint32_t loopRegionIndex);
    double loopSize(uint32_t loopRegionIndex);
    bool isFilled(uint32_t loopRegionIndex);
    bool loopInSet(uint32_t loopRegionIndex);
    bool loopOutSet(uint32_t loopRegionIndex);
    bool inAndOutSane(uint32_t loopRegionIndex);
    QColor color(uint32_t loopRegionIndex);
    LoopRegion* loopRegion(uint loopRegionIndex) const;
    void setName(uint32_t loopRegionIndex, std::string loopName);
    void setLoopIn(uint32_t loopRegionIndex, double positionInSamples);
    void setLoopOut(uint32_t loopRegionIndex, double positionInSamples);
    void unsetLoopIn(uint32_t loopRegionIndex);
    void unsetLoopOut(uint32_t loopRegionIndex);
    void setFilled(uint32_t loopRegionIndex, bool filled);
    void setColor(uint32_t loopRegionIndex, QColor color);
    void setLoopRegion(uint32_t loopRegionIndex, double inSamplePos, double outSamplePos, bool filled);
    void removeLoopRegion(uint32_t loopRegionIndex);
    void clearLoops();
    // Silent on a bad index: the deck asks it for any slot number.
    bool isValidLoopRegion(uint32_t loopRegionIndex);
    size_t count() const { return m_regions.size(); }
    bool lockLoop(uint32_t loopRegionIndex);
    void unlockLoop(uint32_t loopRegionIndex);
    bool isLoopLocked(uint32_t loopRegionIndex);
    void resampleShiftLoopInSamples(double sampleRateFactor, double shiftInSamples);
    // False for a good index; true, after a warning, for a bad one.
    bool boundsCheck(uint32_t loopRegionIndex, std::string where);

private:
    std::vector<LoopRegion*> m_regions;
};

// The loop blob: a raw little-endian image, stored uncompressed.
std::vector<uint8_t> loopDataToRecords(const LoopData& loopData);
