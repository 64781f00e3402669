// The fixed pieces of the analysis pass's messages, written as one copy of
// their rendering each (FixedText). Between them come the numbers and the
// name, which change from user to user.
#ifndef VOSTREL_RANKING_PASS_TEXTS_H_
#define VOSTREL_RANKING_PASS_TEXTS_H_

#include <cstddef>

#include "door/console.h"
#include "door/message_plan.h"

// "\n^Ah^AyAnalyzing User #", before the first progress number.
extern const FixedText ANALYSIS_START;
// The colour code before each progress number.
extern const FixedText PROGRESS_COLOUR;
// The skipped-user report: SKIPPED_HEAD, the user number, SKIPPED_BEFORE_NAME,
// the name, SKIPPED_BEFORE_LEVEL, the level, SKIPPED_TAIL.
extern const FixedText SKIPPED_HEAD;
extern const FixedText SKIPPED_BEFORE_NAME;
extern const FixedText SKIPPED_BEFORE_LEVEL;
extern const FixedText SKIPPED_TAIL;
// The four, as one message.
extern const FixedMessage SKIPPED_REPORT;
// After the scan.
extern const FixedText ANALYSIS_DONE;
extern const FixedText SORTING_USERS;

// Every text above, for the tests.
extern const FixedText* const PASS_TEXTS[];
extern const size_t PASS_TEXT_COUNT;

#endif  // VOSTREL_RANKING_PASS_TEXTS_H_
