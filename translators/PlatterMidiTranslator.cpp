#include "translators/PlatterMidiTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>

using namespace translators;

namespace {
constexpr int32_t SampleSize = 24;
}

PlatterMidiTranslator::PlatterMidiTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

double PlatterMidiTranslator::field(int32_t offset) const
{
    const State v = snapshot();
    if (v.type != StateTag::PlatterMidi) {
        qCDebug(lcTranslator) << "PlatterMidi: Wrong Type";
        return 0.0;
    }
    return v.readOr<double>(offset, 0.0);
}

double PlatterMidiTranslator::diff() const
{
    return field(0);
}

double PlatterMidiTranslator::timeStampMs() const
{
    return field(8);
}

double PlatterMidiTranslator::motorTimeStampDiffMs() const
{
    return field(16);
}

void PlatterMidiTranslator::setValue(double angleDiff, double timeStampMs, double motorTimeStampDiffMs)
{
    const State v = snapshot();
    if (v.type != StateTag::PlatterMidi) {
        qCDebug(lcTranslator) << "PlatterMidi: Wrong Type";
        return;
    }
    const int32_t size = std::max(v.data ? v.size : 0, SampleSize);
    uint8_t* p = nullptr;
    State changed = StateValue::allocate(StateTag::PlatterMidi, size, &p);
    std::memset(p, 0, size_t(size));
    if (v.data)
        std::memcpy(p, v.data, size_t(v.size));
    put<double>(p, 0, finiteOrZero(angleDiff));
    put<double>(p, 8, finiteOrZero(timeStampMs));
    put<double>(p, 16, finiteOrZero(motorTimeStampDiffMs));
    replaceValue(changed);
}

void PlatterMidiTranslator::notifyStateChanged()
{
    emit valueChanged();
    Translator::notifyStateChanged();
}

void PlatterMidiTranslator::toJson(QJsonObject&, const State&) {}

void PlatterMidiTranslator::fromJson(QJsonObject) {}
