// The category for /R (drawn at random) and /S (taken in turn from
// SEQUENCE.NUM in the current directory).
#ifndef VOSTREL_DRIVER_CATEGORY_CHOICE_H_
#define VOSTREL_DRIVER_CATEGORY_CHOICE_H_

#include <cstdint>
#include <string>

// The program's 15-bit pseudo-random generator (values 0 to 32767).
void seed_random(uint32_t seed);
int next_random();

// (6 * r) div 32768 + 1: each sixth of the generator's range is a category.
uint8_t category_from_random(int r);
// Sets run.category at random (the letter R), seeded from the low 16 bits of
// the calendar time.
void choose_random_category();

// The category of SEQUENCE.NUM's first line: after trim_text, its first
// character as a digit 0 to 9; anything else, and an empty text, gives 0.
uint8_t sequence_category(const std::string& first_line);
// 1 to 5 give 2 to 6; 0 and 6 to 9 give 1.
uint8_t following_category(uint8_t category);
// Sets run.category from SEQUENCE.NUM and writes the following one back.
void advance_sequence();

#endif  // VOSTREL_DRIVER_CATEGORY_CHOICE_H_
