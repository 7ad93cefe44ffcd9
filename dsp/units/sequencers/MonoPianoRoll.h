#pragma once

#include "units/X7MidiPart.h"
#include "units/sequencers/SnapshotHistory.h"

#include <cstdint>
#include <memory>

// Twelve monophonic note phrases of up to 64 notes inside a loop of up to 16 beats, edited
// through numbered messages and restored from phrase chunks.
class MonoPianoRoll : public X7MidiPartArp
{
public:
    static constexpr int NumPhrases = 12;
    static constexpr int MaxNotes = 64;
    static constexpr int NameSize = 128;

    struct Note
    {
        float start;
        float length;
        int32_t pitch;
        float velocity;
        float spare;
        float pan;
        float filter;
        float decay;
        int32_t flags;
    };
    struct Phrase
    {
        int32_t noteCount;
        float loopEnd;
        float loopStart;
        Note notes[MaxNotes];
    };
    static_assert(sizeof(Note) == 36 && sizeof(Phrase) == 2316, "stored phrase layout");

    // Edit commands of message 78.
    enum EditCommand
    {
        AddNote = 0,
        DeleteNote = 2,
        ResizeNote = 3,
        ToggleMute = 5,
    };

    explicit MonoPianoRoll(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;

    const Phrase& phrase(int i) const { return m_phrases[i]; }
    const char* phraseName(int i) const { return m_names[i]; }
    int editPhrase() const { return m_editPhrase; }
    float grid() const { return m_grid; }
    bool undoEditPhrase();
    bool redoEditPhrase();

private:
    void edit(int command, int index, int value, int flags);
    void sortNotes(Phrase& p, int& follow);
    void monophonicRule(Phrase& p, int changed);
    void removeNote(Phrase& p, int index);
    void commit();

    Phrase m_phrases[NumPhrases];
    Phrase m_saved[NumPhrases];
    char m_names[NumPhrases][NameSize] = {};
    std::unique_ptr<SnapshotHistory> m_history[NumPhrases];
    int m_editPhrase = 0;
    int m_selected = -1;
    float m_grid = 0.25f;
};
