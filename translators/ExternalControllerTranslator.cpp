/*
 * Supplies the shared answers of the controller interface by reading the common header. The member
 * functions ask current() for a complete record of their own kind, while the static readers take
 * any value and check only its length. Operations that a kind may lack do nothing or answer empty.
 */
#include "translators/ExternalControllerTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"

using translators::get;
namespace Header = ControllerHeader;

// Finding no record makes the reads below answer 0 or false until a kind overrides this.
bool ExternalControllerTranslator::current(State&) const
{
    return false;
}

int ExternalControllerTranslator::lastChangeType() const
{
    State v;
    return current(v) ? get<int32_t>(v.data, Header::ChangeKind) : 0;
}

bool ExternalControllerTranslator::flashing() const
{
    State v;
    // The data is indexed without a length check, so current() may return true only for a record
    // that holds the whole header.
    return current(v) && v.data[Header::Flashing] != 0;
}

bool ExternalControllerTranslator::editable() const
{
    State v;
    return current(v) && v.data[Header::Editable] != 0;
}

void ExternalControllerTranslator::setLearnedExpression(const QString&) {}

QString ExternalControllerTranslator::learnedExpression() const
{
    return QString();
}

double ExternalControllerTranslator::timestamp() const
{
    return 0.0;
}

// The static readers don't look at the type: the caller must know that the value starts with this
// header.
int32_t ExternalControllerTranslator::headerChangeKind(const State& value)
{
    return value.readOr<int32_t>(ControllerHeader::ChangeKind, 0);
}

int32_t ExternalControllerTranslator::headerTakeOver(const State& value)
{
    return value.readOr<int32_t>(ControllerHeader::TakeOver, 0);
}

bool ExternalControllerTranslator::headerFlashing(const State& value)
{
    return value.readOr<uint8_t>(ControllerHeader::Flashing, 0) != 0;
}

bool ExternalControllerTranslator::headerEditable(const State& value)
{
    return value.readOr<uint8_t>(ControllerHeader::Editable, 0) != 0;
}

bool ExternalControllerTranslator::headerShowSoft(const State& value)
{
    return value.readOr<uint8_t>(ControllerHeader::ShowSoft, 0) != 0;
}

double ExternalControllerTranslator::headerTimestamp(const State& value)
{
    return value.readOr<double>(ControllerHeader::TimeStamp, 0.0);
}
