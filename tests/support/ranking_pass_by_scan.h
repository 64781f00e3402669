// For the tests and fuzz targets: the ranking pass as the literal rule of
// ten scans, each a full scan of the user file for one place, that the
// program's one-scan ranking is checked against.
#ifndef VOSTREL_TESTS_SUPPORT_RANKING_PASS_BY_SCAN_H_
#define VOSTREL_TESTS_SUPPORT_RANKING_PASS_BY_SCAN_H_

// Fills place run.pass_number of the leader list for run.category by its own
// full scan of the user file: the latest of the eligible users with the
// largest value whose names hold no earlier place. Prints the end-of-pass
// line, and ends the run on the errors ranking_pass ends it on.
void ranking_pass_by_scan();

#endif  // VOSTREL_TESTS_SUPPORT_RANKING_PASS_BY_SCAN_H_
