// Loading the door session from the node's XTRN.DAT.
#include "door/door.h"

void load_session() {}
