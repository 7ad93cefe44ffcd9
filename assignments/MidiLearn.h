#pragma once

#include "assignments/MidiTypes.h"

#include <QObject>

#include <cstdint>
#include <vector>

namespace veyAssignments {
namespace Midi {

// What MIDI learn found out so far; travels whole through signals and QML.
struct LearnResult
{
    uint8_t flags = 0;
    uint8_t reserved = 0;
    uint8_t channel = 0;
    uint8_t number = 0;
    int32_t secondNumber = 0;
    int32_t stage = 0;
    float progress = 0.0f;
    float lastValue = 0.0f;
    int32_t encoderType = 0;
    uint8_t analyzingEncoder = 0;
};

// The learning state of one controller that the user interface sees: the current result and
// the messages collected for the analysis.
class MidiLearn : public QObject
{
    Q_OBJECT
public:
    enum Stage
    {
        UnAnalyzed = 0,
        Start = 1,
        IsNote = 2,
        IsCC = 3,
        Analyzed = 4,
        AnalyzeEncoder = 5,
        Finished = 6,
    };
    Q_ENUM(Stage)

    explicit MidiLearn(QObject* parent = nullptr);

    const LearnResult& currentResult() const { return m_result; }
    const std::vector<veyMidiMessage>& messages() const { return m_messages; }
    // Keeps a message for the analysis.
    void collect(const veyMidiMessage& message) { m_messages.push_back(message); }

signals:
    void newAnalysis(veyAssignments::Midi::LearnResult result);

public slots:
    void restart();
    void startAnalyzeEncoderType();
    void changeCurrentResult(veyAssignments::Midi::LearnResult newResult);

private:
    LearnResult m_result;
    std::vector<veyMidiMessage> m_messages;
};

} // namespace Midi
} // namespace veyAssignments

Q_DECLARE_METATYPE(veyAssignments::Midi::LearnResult)
