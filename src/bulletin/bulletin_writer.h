// The bulletin file, outfile followed by ".ASC", and its ANSI rendition.
#ifndef VOSTREL_BULLETIN_BULLETIN_WRITER_H_
#define VOSTREL_BULLETIN_BULLETIN_WRITER_H_

// Writes the bulletin from the title values and the leader list, then has
// msg2ans make outfile followed by ".ANS".
void write_bulletin();

#endif  // VOSTREL_BULLETIN_BULLETIN_WRITER_H_
