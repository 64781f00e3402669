/*
 * Turns the program's arguments into fields of run. walk_command_line sorts each argument into an
 * option group or a path and hands a group on letter by letter. A category letter settles
 * category, title and unit word at once; R and S have the category chosen first and then settle
 * the same fields through settle_chosen_category. An unknown letter or an overlong path is not
 * returned as an error but ends the program with code 1.
 */
#include "driver/command_line.h"

#include "base/text_fields.h"
#include "door/door.h"
#include "driver/category_choice.h"
#include "driver/title_file.h"
#include "host/files.h"
#include "settings/program_texts.h"
#include "settings/run_settings.h"

namespace {

struct CategoryRow {
  char letter;
  const char* unit_word;
  const char* progress;  // shown only when /R or /S chose the category
};

// Indexed by category - 1.
constexpr CategoryRow CATEGORIES[6] = {
    {'P', "Posts", "\n\x01h\x01gGenerating Vostrel Posters"},
    {'D', "Bytes", "\n\x01h\x01gGenerating Vostrel Downloaders"},
    {'U', "Bytes", "\n\x01h\x01gGenerating Vostrel Uploaders"},
    {'C', "Calls", "\n\x01h\x01gGenerating Vostrel Callers"},
    {'$', "Credits", "\n\x01h\x01gGenerating Vostrel Credit Mongers"},
    {'M', "Minutes", "\n\x01h\x01gGenerating Vostrel Minute Meisters"},
};

bool valid_category(uint8_t c) { return c >= CATEGORY_POSTERS && c <= CATEGORY_MINUTES; }

// Needs a category of 1 to 6 and titles already loaded; neither is checked here.
void take_title(uint8_t category) {
  run.bulletin_title = titles.category_titles[category - 1];
  trim_text(run.bulletin_title);
}

// After /R or /S: a category 1 to 6 takes its title, message and unit word;
// any other number leaves everything as it was.
void settle_chosen_category() {
  if (!valid_category(run.category)) return;
  const CategoryRow& row = CATEGORIES[run.category - 1];
  out_printf("%s", row.progress);
  run.unit_word = row.unit_word;
  take_title(run.category);
}

void copy_path(std::string& destination, const char* arg) {
  std::string text = arg;
  if (text.size() > PATH_MAX_CHARS) {
    out_printf("\n\x01h\x01rPath longer than %zu characters\x01n\n", PATH_MAX_CHARS);
    end_program(1);
  }
  destination = text;
}

}  // namespace

char category_letter(uint8_t category) {
  return valid_category(category) ? CATEGORIES[category - 1].letter : '\0';
}

const char* category_unit_word(uint8_t category) {
  return valid_category(category) ? CATEGORIES[category - 1].unit_word : "";
}

bool is_option_group(const std::string& arg) {
  if (arg.empty() || arg[0] != '/') return false;
  if (arg.find('/', 1) != std::string::npos || arg.find('.') != std::string::npos) return false;
  // "/p" is a group unless something of that name exists; "/" alone names the root directory and
  // so counts as a path.
  return !host::path_exists(arg);
}

int16_t level_value(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  // Unsigned arithmetic keeps the wrap well defined: "-1" becomes 0xFFFFFFFF, whose low 16 bits
  // read as -1, while "40000" comes back as -25536.
  if (negative) value = 0u - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

void apply_option_letter(char letter) {
  const char upper_letter = upper(letter);
  for (uint8_t c = CATEGORY_POSTERS; c <= CATEGORY_MINUTES; ++c) {
    if (CATEGORIES[c - 1].letter != upper_letter) continue;
    run.category = c;
    load_titles();
    take_title(c);
    run.unit_word = CATEGORIES[c - 1].unit_word;
    return;
  }
  switch (upper_letter) {
    case 'R':
      choose_random_category();
      load_titles();
      settle_chosen_category();
      return;
    case 'S':
      // The titles come first: if TITLES.TXT cannot be opened the program ends here, before
      // SEQUENCE.NUM is moved on.
      load_titles();
      advance_sequence();
      settle_chosen_category();
      return;
    case '?':
      // end_program does not return, so this case does not run on into the next.
      out_str(usage_text);
      end_program(1);
    default:
      out_printf("\n\x01h\x01i\x01rUnknown option\n\x01n");
      out_str(usage_text);
      end_program(1);
  }
}

void walk_command_line(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (is_option_group(arg)) {
      for (size_t k = 1; k < arg.size(); ++k) apply_option_letter(arg[k]);
    } else if (run.infile.empty()) {
      copy_path(run.infile, argv[i]);
    } else {
      // Stores the argument before this one, so a closing level does not become the outfile: in
      // USER.DAT BULL 89, BULL stores USER.DAT and 89 then replaces it with BULL.
      copy_path(run.outfile, argv[i - 1]);
    }
  }
  // The last argument is read whatever its kind; one that does not start with a number, such as
  // /p, gives level 0.
  if (argc > 1) run.skip_level = level_value(argv[argc - 1]);
}
