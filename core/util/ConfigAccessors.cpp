/*
 * Reads device settings from the state map by path and converts them to bool, unsigned or text.
 * Nearly all readers are one-line calls that pass a fixed path to a shared lookup, so they follow
 * a changed value at once. Five of the model tests differ: they go through a process-wide cache,
 * guarded by a mutex, that stores one answer per map and model. The first answer for a map is
 * final there, so those tests belong after the map's name has been set.
 */
#include "core/util/ConfigAccessors.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/util/ModelNames.h"

#include <QHash>
#include <QVariant>

#include <mutex>

namespace {

QVariant configValue(ConfigMap map, const char* key)
{
    // QLatin1String wraps the key without copying it, so the key must be Latin-1 text that
    // outlives the call; the callers here pass literals.
    return StateMap::propertyVariant(map.get(), QLatin1String(key));
}

bool configBool(ConfigMap map, const char* key)
{
    return configValue(map, key).toBool();
}

// The enumerators index ModelCache::answers, and the last one gives the array its size.
enum CachedModel
{
    QN31,
    Solano,
    QS41,
    VeyDj,
    QM23,
    CachedModelCount
};

// The remembered answers for one state map, one slot per CachedModel.
struct ModelCache
{
    // Holds the map's weak block, so that its address is not reused for another map's.
    vey::WeakRef<StateMap> map;
    // -1 means not asked yet, 0 no, 1 yes. A new enumerator needs its own -1 here: an array
    // element left out of the list starts at 0, which would read as a stored no.
    signed char answers[CachedModelCount] = {-1, -1, -1, -1, -1};
};

// Guards the hash and the answers in it; modelCaches() itself takes no lock, so its callers must
// hold this one.
std::mutex cacheMutex;
// The hash is a local static, built on first use, so it does not depend on the order in which
// other files' globals are initialized.
QHash<const vey::WeakBlock*, ModelCache>& modelCaches()
{
    static QHash<const vey::WeakBlock*, ModelCache> caches;
    return caches;
}

// Compares the map's name with the given one once per map and model, then answers from the cache.
// For a map named as Solano, the first isSolano call stores 1 in answers[1], and the other slots
// stay -1 until their own tests run.
bool cachedModelTest(ConfigMap map, CachedModel model, const QString& name)
{
    const StateMap* stateMap = map.get();
    // A null map matches no model and leaves no cache entry.
    if (!stateMap)
        return false;
    // The weak block stands for the map's identity, so two maps never share an entry.
    const vey::WeakBlock* key = stateMap->weakBlock();
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        auto it = modelCaches().constFind(key);
        if (it != modelCaches().constEnd() && it->answers[model] >= 0)
            return it->answers[model] != 0;
    }
    // The state map is read with the mutex released, so the lock is never held during a call into
    // the state tree. Two threads may both get here for the same question.
    const bool answer = configValue(map, "/Configuration/Name").toString() == name;
    std::lock_guard<std::mutex> lock(cacheMutex);
    // The search is repeated because another thread may have added the entry, or made the hash
    // move its contents, while the mutex was free.
    auto it = modelCaches().find(key);
    if (it == modelCaches().end()) {
        it = modelCaches().insert(key, ModelCache());
        // The weak reference is set from a non-const pointer, hence the cast; nothing here changes
        // the map.
        it->map = const_cast<StateMap*>(stateMap);
    }
    // The first answer stays, also when another thread raced us here.
    if (it->answers[model] < 0)
        it->answers[model] = answer ? 1 : 0;
    // Returns the stored answer and not the one just computed, so that racing threads agree.
    return it->answers[model] != 0;
}

} // namespace

unsigned configDefaultBufferSize(ConfigMap map)
{
    return configValue(map, "/Configuration/DefaultBufferSize").toUInt();
}

bool hasConfigDefaultBufferSize(ConfigMap map)
{
    // Tells a stored 0 from a missing value, which the reader above both gives as 0.
    return configValue(map, "/Configuration/DefaultBufferSize").isValid();
}

bool configInternalMixerMode(ConfigMap map)
{
    return configBool(map, "/Configuration/InternalMixerMode");
}

bool configHasMixer(ConfigMap map)
{
    return configBool(map, "/Configuration/HasMixer");
}

bool configAutoSelectSingleSource(ConfigMap map)
{
    return configBool(map, "/Configuration/AutoSelectSingleSource");
}

bool configCX700Support(ConfigMap map)
{
    return configBool(map, "/Configuration/CX700Support");
}

bool configIndicatePlayed(ConfigMap map)
{
    return configBool(map, "/Configuration/IndicatePlayed");
}

bool configConsole(ConfigMap map)
{
    return configBool(map, "/Configuration/Console");
}

bool configPlayer(ConfigMap map)
{
    return configBool(map, "/Configuration/Player");
}

bool isPlayerOrConsole(ConfigMap map)
{
    return configPlayer(map) || configConsole(map);
}

bool configQuantizeIncludesOffState(ConfigMap map)
{
    return configBool(map, "/Configuration/QuantizeIncludesOffState");
}

bool configHideBrowserOnTrackLoad(ConfigMap map)
{
    return configBool(map, "/Configuration/HideBrowserOnTrackLoad");
}

bool configRampDownTimePerLayer(ConfigMap map)
{
    return configBool(map, "/Configuration/RampDownTimePerLayer");
}

bool configRampDownTimePerDeck(ConfigMap map)
{
    return configBool(map, "/Configuration/RampDownTimePerDeck");
}

bool configMotorizedPlatters(ConfigMap map)
{
    return configBool(map, "/Configuration/MotorizedPlatters");
}

bool configHasDeckLayers(ConfigMap map)
{
    return configBool(map, "/Configuration/HasDeckLayers");
}

unsigned configNumberOfDecks(ConfigMap map)
{
    // toUInt gives 0 for a value that is missing or is not a number, so callers must be ready for
    // 0 decks.
    return configValue(map, "/Configuration/NumberOfDecks").toUInt();
}

bool configPreview(ConfigMap map)
{
    return configBool(map, "/Configuration/Preview");
}

bool configHasBattery(ConfigMap map)
{
    return configBool(map, "/Configuration/HasBattery");
}

bool configLimiter(ConfigMap map)
{
    return configBool(map, "/Configuration/Limiter");
}

bool configMeter(ConfigMap map)
{
    return configBool(map, "/Configuration/Meter");
}

bool configLockDeckType(ConfigMap map)
{
    return configBool(map, "/Configuration/LockDeckType");
}

bool configChannelVolumeControl(ConfigMap map)
{
    return configBool(map, "/Configuration/ChannelVolumeControl");
}

bool configZoneOut(ConfigMap map)
{
    return configBool(map, "/Configuration/ZoneOut");
}

bool configCueChannel(ConfigMap map)
{
    return configBool(map, "/Configuration/CueChannel");
}

bool configDJFx(ConfigMap map)
{
    return configBool(map, "/Configuration/DJFx");
}

bool configRecorder(ConfigMap map)
{
    return configBool(map, "/Configuration/Recorder");
}

bool configSweepFx(ConfigMap map)
{
    return configBool(map, "/Configuration/SweepFx");
}

bool configAnalytics(ConfigMap map)
{
    return configBool(map, "/Configuration/Analytics");
}

bool configAutoAnalysisEnabled(ConfigMap map)
{
    return configBool(map, "/Configuration/AutoAnalysisEnabled");
}

bool configIntegrateITunes(ConfigMap map)
{
    return configBool(map, "/Configuration/IntegrateITunes");
}

bool configIntegrateSerato(ConfigMap map)
{
    return configBool(map, "/Configuration/IntegrateSerato");
}

bool configIntegrateTraktor(ConfigMap map)
{
    return configBool(map, "/Configuration/IntegrateTraktor");
}

bool configIntegrateRekordBox(ConfigMap map)
{
    return configBool(map, "/Configuration/IntegrateRekordBox");
}

QString configSkin(ConfigMap map)
{
    return configValue(map, "/Configuration/Skin").toString();
}

QString configName(ConfigMap map)
{
    return configValue(map, "/Configuration/Name").toString();
}

bool isQN32(ConfigMap map)
{
    // Builds and compares the name each time, so unlike the tests below it follows a later change
    // of the name.
    return configName(map) == vey::modelname::QN32;
}

bool isQN31(ConfigMap map)
{
    // A no is remembered as firmly as a yes.
    return cachedModelTest(map, QN31, vey::modelname::QN31);
}

bool isSolano(ConfigMap map)
{
    return cachedModelTest(map, Solano, vey::modelname::Solano);
}

bool isQS41(ConfigMap map)
{
    return cachedModelTest(map, QS41, vey::modelname::QS41);
}

bool isVeyDjConfiguration(ConfigMap map)
{
    return cachedModelTest(map, VeyDj, vey::modelname::VEYDJ);
}

bool isQM23(ConfigMap map)
{
    return cachedModelTest(map, QM23, vey::modelname::QM23);
}
