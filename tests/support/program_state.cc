/*
 * Runs one reset per stateful module; global state added elsewhere needs its call here, or it
 * leaks between cases.
 */
#include "support/program_state.h"

#include "door/console.h"
#include "door/keyboard.h"
#include "door/node_message.h"
#include "door/session.h"
#include "ranking/ranking.h"
#include "settings/run_settings.h"

void reset_program_state() {
  reset_session();
  console.reset();
  reset_keyboard();
  reset_node_messages();
  reset_run_state();
  reset_ranking_state();
}
