// The category for /R (drawn at random) and /S (taken in turn through
// SEQUENCE.NUM, which keeps the place between runs).
#include "driver/category_choice.h"

#include <string>

#include "base/text_fields.h"
#include "door/door.h"
#include "door/share.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/text_stream.h"
#include "settings/run_settings.h"

namespace {

constexpr size_t SEQUENCE_LINE_CHARS = 80;
constexpr int CATEGORY_COUNT = 6;
const char* const SEQUENCE_FILE = "sequence.num";

uint32_t random_state = 1;

}  // namespace

// The classic 15-bit linear congruential generator of the C library.
void seed_random(uint32_t seed) { random_state = seed; }

int next_random() {
  random_state = random_state * 1103515245u + 12345u;
  return static_cast<int>((random_state >> 16) & 0x7FFF);
}

uint8_t category_from_random(int r) {
  return static_cast<uint8_t>((int32_t{CATEGORY_COUNT} * r) / 32768 + 1);
}

void choose_random_category() {
  seed_random(static_cast<uint32_t>(host::clock().calendar_seconds()) & 0xFFFF);
  run.category = category_from_random(next_random());
}

uint8_t sequence_category(const std::string& first_line) {
  std::string text = first_line;
  trim_text(text);
  if (text.empty() || text[0] < '0' || text[0] > '9') return CATEGORY_NONE;
  return static_cast<uint8_t>(text[0] - '0');
}

uint8_t following_category(uint8_t category) {
  return category + 1 > CATEGORY_COUNT ? 1 : static_cast<uint8_t>(category + 1);
}

void advance_sequence() {
  host::File file = nopen(SEQUENCE_FILE, NOPEN_READ);
  if (!file.is_open()) {
    out_str("\r\n\x01h\x01r\x01iError\x01n\x01r\x01h opening SEQUENCE.NUM\r\n");
    end_program(1);
  }
  // The stream over the handle cannot fail to be made here, so the
  // "converting SEQUENCE.NUM to stream" failure has no cause on this host.
  std::string line;  // an empty file leaves it empty: category 0
  {
    host::LineReader reader(file, false);
    reader.read_line(line, SEQUENCE_LINE_CHARS);
  }
  file.close();
  run.category = sequence_category(line);

  file = nopen(SEQUENCE_FILE, NOPEN_REWRITE);
  if (!file.is_open()) {
    out_printf("\n\x01h\x01rError opening %s\n", SEQUENCE_FILE);
    end_program(1);
  }
  const char digit = static_cast<char>('0' + following_category(run.category));
  // A failed write leaves the file empty, which the next run reads as 0 and
  // sets to 1 again; the run goes on with the category it read.
  if (host::write_file(file, &digit, 1) != 1)
    out_printf("\x01rError opening SEQUENCE.NUM for write\r\n");
  file.close();
}
