/*
 * Defines the analysis pass's constant message pieces once each; the skip report and the table of
 * all texts hold pointers to these same objects, not copies.
 */
#include "ranking/pass_texts.h"

const FixedText ANALYSIS_START("\n\x01h\x01yAnalyzing User #");
// The literal is split because b is a hex digit: joined, \x01b would be the single byte 0x1B.
const FixedText PROGRESS_COLOUR(
    "\x01"
    "b");
const FixedText SKIPPED_HEAD(
    "\n\x01h\x01wUser #\x01"
    "b");
const FixedText SKIPPED_BEFORE_NAME(" \x01r");
const FixedText SKIPPED_BEFORE_LEVEL(" \x01w\nSkipped with Security Level\x01y ");
const FixedText SKIPPED_TAIL(
    " \x01w\n\nContinuing #\x01"
    "b");
const FixedMessage SKIPPED_REPORT{&SKIPPED_HEAD, &SKIPPED_BEFORE_NAME, &SKIPPED_BEFORE_LEVEL,
                                  &SKIPPED_TAIL};
const FixedText ANALYSIS_DONE("\n\x01yAnalysis Pass Done");
const FixedText SORTING_USERS("\nSorting Users");

// A new text needs a row here, or the tests looping over PASS_TEXT_COUNT miss it.
const FixedText* const PASS_TEXTS[] = {
    &ANALYSIS_START,       &PROGRESS_COLOUR, &SKIPPED_HEAD,  &SKIPPED_BEFORE_NAME,
    &SKIPPED_BEFORE_LEVEL, &SKIPPED_TAIL,    &ANALYSIS_DONE, &SORTING_USERS,
};
const size_t PASS_TEXT_COUNT = sizeof PASS_TEXTS / sizeof PASS_TEXTS[0];
