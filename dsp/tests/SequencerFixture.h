/*
 * Gives sequencer tests a patch to play: one method builds it from a short document, one sends it
 * MIDI and one renders it while moving the transport. A test must call build first, because the
 * other two use the patch it creates.
 */
#pragma once

#include "dsp/tests/PatchFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PatchTest {

// A patch of one sequencer part above a test recorder named "R", keyed through the patch's
// MIDI input and rendered block by block over a simulated transport.
class SequencerPatch : public ::testing::Test
{
protected:
    // A failing ASSERT returns from here only, so the calling test continues.
    void build(const char* type, const char* name)
    {
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document = std::string("<X7Patch><X7Part Type=\"") + type + "\" Name=\"" + name +
                                     "\" Children=\"1\"></X7Part><X7Part Type=\"TestRecorder\" "
                                     "Name=\"R\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        recorder = unitNamed<Recorder>(*patch, "R");
        ASSERT_TRUE(recorder);
    }
    void key(int status, int note, int velocity)
    {
        const uint8_t e[3] = {uint8_t(status), uint8_t(note), uint8_t(velocity)};
        patch->midiEvent(e);
    }
    // Renders whole blocks, so frames is rounded up: 1000 frames in blocks of 256 render 1024.
    void render(int frames, int block = 256)
    {
        std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
        float* channels[2] = {left.data(), right.data()};
        for (int done = 0; done < frames; done += block) {
            patch->process(nullptr, channels, block, nullptr, 0);
            stream.info.advance(block);
        }
    }

    // Declared before the patch so that it outlives the patch's pointer to its info.
    Stream stream{44100.0f, 256};
    std::unique_ptr<X7Patch> patch;
    Recorder* recorder = nullptr;
};

} // namespace PatchTest
