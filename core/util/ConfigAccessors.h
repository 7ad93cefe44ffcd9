#pragma once

#include "core/refcount/Refcounted.h"

#include <QString>

class StateMap;

// Typed readers of the device configuration, the "/Configuration" subtree of the state map.
// Each reads through StateMap::propertyVariant: a missing value gives false, 0 or an empty
// text, so everything reads as off before the configuration files are loaded.
class ConfigMap
{
public:
    ConfigMap(const StateMap* map) : m_map(map) {}
    template <class Map> ConfigMap(const vey::refptr<Map>& map) : m_map(map.get()) {}
    ConfigMap(const StateMap& map) : m_map(&map) {}
    const StateMap* get() const { return m_map; }

private:
    const StateMap* m_map;
};

unsigned configDefaultBufferSize(ConfigMap map);
bool hasConfigDefaultBufferSize(ConfigMap map);
bool configInternalMixerMode(ConfigMap map);
bool configHasMixer(ConfigMap map);
bool configAutoSelectSingleSource(ConfigMap map);
bool configCX700Support(ConfigMap map);
bool configIndicatePlayed(ConfigMap map);
bool configConsole(ConfigMap map);
bool configPlayer(ConfigMap map);
bool isPlayerOrConsole(ConfigMap map);
bool configQuantizeIncludesOffState(ConfigMap map);
bool configHideBrowserOnTrackLoad(ConfigMap map);
bool configRampDownTimePerLayer(ConfigMap map);
bool configRampDownTimePerDeck(ConfigMap map);
bool configMotorizedPlatters(ConfigMap map);
bool configHasDeckLayers(ConfigMap map);
unsigned configNumberOfDecks(ConfigMap map);
bool configPreview(ConfigMap map);
bool configHasBattery(ConfigMap map);
bool configLimiter(ConfigMap map);
bool configMeter(ConfigMap map);
bool configLockDeckType(ConfigMap map);
bool configChannelVolumeControl(ConfigMap map);
bool configZoneOut(ConfigMap map);
bool configCueChannel(ConfigMap map);
bool configDJFx(ConfigMap map);
bool configRecorder(ConfigMap map);
bool configSweepFx(ConfigMap map);
bool configAutoAnalysisEnabled(ConfigMap map);
bool configAnalytics(ConfigMap map);
// Other DJ programs' libraries the library follows.
bool configIntegrateITunes(ConfigMap map);
bool configIntegrateSerato(ConfigMap map);
bool configIntegrateTraktor(ConfigMap map);
bool configIntegrateRekordBox(ConfigMap map);
QString configSkin(ConfigMap map);
QString configName(ConfigMap map);

// Model tests on "/Configuration/Name". isQN32 reads the name on every call; the others read
// it on their first call for a map and keep that answer for the map's life.
bool isQN32(ConfigMap map);
bool isQN31(ConfigMap map);
bool isSolano(ConfigMap map);
bool isQS41(ConfigMap map);
bool isVeyDjConfiguration(ConfigMap map);
bool isQM23(ConfigMap map);
