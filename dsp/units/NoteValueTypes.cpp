/*
 * Builds the note-value lists; longestFirst has 16 entries without 7/4, so its indexes do not
 * mirror the 17-entry shortestFirst.
 */
#include "dsp/units/NoteValueTypes.h"

namespace NoteValues {
const wzParameterTypeString longestFirst("8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16");
const wzParameterTypeString shortestFirst("16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4");
const wzParameterTypeString
    shortestFirstLinked("16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4|Linked");
} // namespace NoteValues
