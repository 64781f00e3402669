// The door layer as every other part of the program sees it: the session
// loaded from the node's XTRN.DAT, the console and its attribute-coded
// output, the text-field helpers and the early end of the program.
#ifndef VOSTREL_DOOR_DOOR_H_
#define VOSTREL_DOOR_DOOR_H_

#include "door/console.h"
#include "door/program_exit.h"
#include "door/session.h"
#include "door/text_fields.h"

#endif  // VOSTREL_DOOR_DOOR_H_
