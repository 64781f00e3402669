// The PC's character set (code page 437), as the caller's terminal and the
// bulletin files use it, in UTF-8 for the web renditions.
#ifndef VOSTREL_BULLETIN_CP437_H_
#define VOSTREL_BULLETIN_CP437_H_

#include <cstdint>
#include <string>

// Appends the UTF-8 form of the character `byte` stands for. Bytes 20h to
// 7Eh are ASCII; 80h to FFh are the accented letters, box drawing, blocks,
// Greek and mathematical signs of the PC (FFh is the no-break space).
// Other bytes are control codes, which the caller does not show.
void append_cp437_utf8(uint8_t byte, std::string& out);

#endif  // VOSTREL_BULLETIN_CP437_H_
