#pragma once

// The engine as the client builds it, over a fresh state map: the device configuration, the
// timer, the engine object and its control tree. Tests of the block step, the idle step, the
// deck tree and sync drive it directly, without a device.

#include "engine/tests/fixtures/AudioFixtures.h"
#include "engine/tests/CollectorWait.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "engine/tests/TestTrackData.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <engine/preferences/LocationControl.h>
#include <engine/root/DeckControl.h>
#include <engine/root/EngineControls.h>
#include <engine/root/TesselEngine.h>
#include <engine/root/TesselTimer.h>

#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <vector>

namespace enginetest {

struct EngineRig
{
    struct Setup
    {
        int decks = 1;
        QString name = QStringLiteral("QM25");
        QStringList fileTypes{QStringLiteral(".flac")};
        // Further configuration and preferences, set before the engine exists.
        std::function<void(StateMap&)> configure;
    };

    // `shared`: the map to build on, when the test shares one with other parts of the program.
    explicit EngineRig(const Setup& setup, const vey::refptr<TesselStateMap>& shared = {})
        : map(shared ? shared : statetreetest::makeMap())
    {
        registerMappingTranslators();
        if (setup.configure)
            setup.configure(*map);
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(setup.decks, 0, 8));
        map->findProperty("/Configuration/Name")->setState(StateValue::makeString(setup.name));
        map->findProperty("/Client/SupportedFileTypes")
            ->setState(StateValue::fromQStringList(setup.fileTypes));
        timer = vey::makeRefcounted<TesselTimer>(map);
        locations = vey::makeRefcounted<LocationControl>(client.get(), map);
        engine = vey::makeRefcounted<TesselEngine>(map, timer, locations);
        EngineControls::create(*engine, factory);
    }
    // The decks' nodes go before the map they hang under (unless the test released the engine
    // itself); the locations leave the client's node first, since either may die last on the
    // collector.
    ~EngineRig()
    {
        if (engine)
            decktest::releaseEngine(engine);
        locations->detach(false);
    }

    Property* at(const QString& path) { return map->findProperty(path).get(); }
    // "/Engine/Deck<i + 1>/<name>".
    static QString deck(int i, const char* name)
    {
        return QStringLiteral("/Engine/Deck%1/%2").arg(i + 1).arg(QLatin1String(name));
    }
    TrackDeckControl& track(int i) { return *engine->decks()[size_t(i)]->trackDeckControl(); }

    // One block of `frames` into silent buffers of the rig's own; no deck outputs.
    void block(uint32_t frames = 256)
    {
        m_left.assign(frames, 0.0f);
        m_right.assign(frames, 0.0f);
        float* outputs[8] = {};
        engine->processBlock({m_left.data(), m_right.data()}, outputs, {}, {}, {}, nullptr, nullptr, frames);
    }
    // The main output of the last block.
    const std::vector<float>& left() const { return m_left; }
    const std::vector<float>& right() const { return m_right; }

    // Loads a stereo tone of `seconds` on deck i and runs idle steps until it is loaded.
    bool load(int i, int seconds = 4)
    {
        QString& path = m_tones[seconds];
        if (path.isEmpty()) {
            path = folder.path() + QStringLiteral("/tone%1.flac").arg(seconds);
            if (!fixtures::writeFlac(path, 2, seconds * 44100))
                return false;
        }
        deckprops::setText(at(deck(i, "Track/TrackName")), path);
        return qm25test::waitUntil([&] {
            engine->idle();
            return deckprops::isOn(at(deck(i, "Track/SongLoaded")));
        });
    }

    QTemporaryDir folder;
    vey::refptr<TesselStateMap> map;
    vey::refptr<decktest::TestTrackDataFactory> factory =
        vey::makeRefcounted<decktest::TestTrackDataFactory>();
    // The client's node with its locations, as the client hands them to the engine.
    vey::refptr<RefcountedStateNode> client =
        vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    vey::refptr<LocationControl> locations;
    vey::refptr<TesselTimer> timer;
    vey::refptr<TesselEngine> engine;

private:
    std::map<int, QString> m_tones;
    std::vector<float> m_left, m_right;
};

} // namespace enginetest
