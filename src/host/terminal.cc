// The part of terminal.h that both platforms share.
#include "host/terminal.h"

#include "host/terminal_half.h"

namespace host {
namespace {

KeySource* current_source = nullptr;  // standard input

}  // namespace

KeySource& key_source() { return current_source ? *current_source : half::standard_input(); }
void set_key_source(KeySource* replacement) { current_source = replacement; }

}  // namespace host
