#pragma once

#include <patch/X7Instance.h>
#include <sync/SyncInfo.h>
#include <sync/SyncInfowzStreamInfoConnector.h>
#include <sync/Syncable.h>

#include <refcount/Refcounted.h>

// The patch instance the engine builds for the deck's DJ sampler, the drum deck and the
// riser: its patches follow the beat of a sync group, and it can lead that group.
class X7TesselInstance : public X7Instance, public vey::Syncable, public vey::refcounted
{
public:
    explicit X7TesselInstance(wzStreamInfo* streamInfo = nullptr);
    ~X7TesselInstance() override;

    // Takes the group's state: a pending beat first, then the beat (and, unless beatOnly, the
    // tempo) into the own clock, and the stream in line with it. Returns the tempo followed.
    double readSyncInfo(const vey::refptr<vey::SyncInfo>& info, bool beatOnly, double value);
    // Moves the own clock on by frames at its tempo.
    void advanceSync(int frames);
    // Publishes the instance's tempo and the own beat; a tempo within 1e-5 (relative) of the
    // own one is not taken, so that rounding does not move the clock.
    double writeSyncInfo(const vey::refptr<vey::SyncInfo>& info);

    // A beat to apply at the next read.
    void setPendingBeat(double beat);
    void setInstanceTempo(double bpm) { m_tempo = bpm; }
    double instanceTempo() const { return m_tempo; }
    const vey::refptr<vey::SyncInfowzStreamInfoConnector>& connector() const { return m_connector; }

    // vey::Syncable
    double tempo() override { return m_tempo; }
    void applySync(const vey::refptr<vey::SyncInfo>& groupInfo, bool isMaster, int frames) override;
    void advance(const vey::refptr<vey::SyncInfo>& groupInfo, bool isMaster, int frames) override;
    void provideSync(vey::refptr<vey::SyncInfo>& groupInfo) override;
    void resetPhaseTo(const double& beat) override { setPendingBeat(beat); }

    // Operations the engine's instance does not support: they throw std::runtime_error.
    void setChildParameterValue(veyPlugin::IDSPInterface* child, int index, float value) override;
    void childOperation(veyPlugin::IDSPInterface* child, int value) override;
    using X7Instance::setChildParameterValue;

private:
    vey::refptr<vey::SyncInfowzStreamInfoConnector> m_connector;
    double m_tempo = 120.0;
    bool m_pendingBeat = false;
    double m_beat = 0.0;
};
