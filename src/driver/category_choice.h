#ifndef VOSTREL_DRIVER_CATEGORY_CHOICE_H_
#define VOSTREL_DRIVER_CATEGORY_CHOICE_H_

#include <cstdint>

// The program's 15-bit pseudo-random generator (values 0 to 32767).
void seed_random(uint32_t seed);
int next_random();

// Sets run.category at random (the letter R).
void choose_random_category();
// Sets run.category from SEQUENCE.NUM and writes the following one back.
void advance_sequence();

#endif  // VOSTREL_DRIVER_CATEGORY_CHOICE_H_
