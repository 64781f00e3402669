// The door layer as every other part of the program sees it: the session
// loaded from the node's XTRN.DAT, the console and its attribute-coded
// output, the text-field helpers and the early end of the program.
#ifndef VOSTREL_DOOR_DOOR_H_
#define VOSTREL_DOOR_DOOR_H_

#include "base/text_fields.h"
#include "door/console.h"
#include "door/program_exit.h"
#include "door/session.h"

#endif  // VOSTREL_DOOR_DOOR_H_
