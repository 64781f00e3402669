// The bytes of the bulletin file: the heading, the centred title and the ten
// entry lines of the leader list.
#ifndef VOSTREL_BULLETIN_BULLETIN_TEXT_H_
#define VOSTREL_BULLETIN_BULLETIN_TEXT_H_

#include <string>

// Builds the whole bulletin from the run settings, the title values and the
// leader list. Trims run.bulletin_title and pads the value text of every
// leader entry in place, as the bulletin's layout needs them.
std::string bulletin_text();

#endif  // VOSTREL_BULLETIN_BULLETIN_TEXT_H_
