/*
 * Turns terminal bytes into finished screen lines, one byte at a time. take acts on text and
 * control codes, and hands bytes over to take_escape while escape_ says a sequence is open;
 * carry_out then applies a complete one. Since all progress lives in the members, a sequence or a
 * line may be split between calls of feed. finish must come last, or the cursor's line is never
 * delivered.
 */
#include "bulletin/screen_model.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t HIGH_INTENSITY = 0x08;
constexpr uint8_t BLINKING = 0x80;
constexpr int TAB_WIDTH = 8;

// PC colour numbers of the ANSI colours 0 to 7 (black, red, green, yellow,
// blue, magenta, cyan, white).
constexpr uint8_t PC_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void ScreenModel::feed(std::string_view bytes) {
  for (char c : bytes) take(static_cast<uint8_t>(c));
}

void ScreenModel::finish() {
  rows_.row(line_, line_length_);
  line_length_ = 0;
}

void ScreenModel::take(uint8_t byte) {
  if (escape_ != Escape::none) {
    take_escape(byte);
    return;
  }
  switch (byte) {
    case ESC:
      escape_ = Escape::escape;
      return;
    case '\r':
      column_ = 0;
      wrap_pending_ = false;
      return;
    case '\n':
      new_line();
      return;
    case '\t':
      // A TAB writes nothing, so the cells it passes keep what they hold. From column 8 it goes to
      // 16, from 72 to 80, cut back to 79.
      if (!wrap_pending_) {
        column_ = (column_ / TAB_WIDTH + 1) * TAB_WIDTH;
        if (column_ >= SCREEN_COLUMNS) column_ = SCREEN_COLUMNS - 1;
      }
      return;
    case '\b':
      if (column_ > 0 && !wrap_pending_) --column_;
      wrap_pending_ = false;
      return;
    case '\f':
      clear_screen();
      return;
    default:
      if (byte >= 0x20 && byte != 0x7F) print(byte);
      return;
  }
}

void ScreenModel::take_escape(uint8_t byte) {
  if (escape_ == Escape::escape) {
    if (byte == '[') {
      escape_ = Escape::control_sequence;
      parameter_count_ = 0;
      // Clearing the first is enough: a later parameter is set to 0 when its ';' opens it.
      parameters_[0] = 0;
      private_or_intermediate_ = false;
      return;
    }
    // The state must end before take is called, or take would pass the byte straight back here
    // without end.
    escape_ = Escape::none;
    // ESC and one character from 40h to 7Eh is a sequence of its own; a
    // control character after ESC is carried out as usual.
    if (byte < 0x20) take(byte);
    return;
  }
  if (byte >= '0' && byte <= '9') {
    if (parameter_count_ == 0) parameter_count_ = 1;
    unsigned& p = parameters_[parameter_count_ - 1];
    p = p * 10 + (byte - '0');
    // Capping after each digit keeps p * 10 + 9 at 99,999 or less, so no run of digits overflows.
    if (p > MAX_PARAMETER) p = MAX_PARAMETER;
    return;
  }
  if (byte == ';') {
    if (parameter_count_ == 0) parameter_count_ = 1;
    if (parameter_count_ < MAX_PARAMETERS) parameters_[parameter_count_++] = 0;
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {  // private markers and intermediates
    private_or_intermediate_ = true;
    return;
  }
  escape_ = Escape::none;
  if (byte >= 0x40 && byte <= 0x7E) {
    if (!private_or_intermediate_) carry_out(byte);
    return;
  }
  take(byte);  // a control character or a byte above 7Eh ends the sequence unfinished
}

void ScreenModel::carry_out(uint8_t final_byte) {
  unsigned first = parameter_count_ > 0 ? parameters_[0] : 0;
  switch (final_byte) {
    case 'm':
      select_rendition();
      return;
    case 'C': {
      size_t n = first == 0 ? 1 : first;
      column_ = column_ + n >= SCREEN_COLUMNS ? SCREEN_COLUMNS - 1 : column_ + n;
      wrap_pending_ = false;
      return;
    }
    case 'J':
      if (first == 2) clear_screen();
      return;
    default:
      return;
  }
}

void ScreenModel::select_rendition() {
  if (parameter_count_ == 0) {  // "\e[m" is "\e[0m"
    attr_ = SCREEN_NORMAL_ATTR;
    return;
  }
  // In order, each on the result of the one before: 1;31;44 from 07h gives 0Fh, 0Ch, 1Ch.
  for (size_t i = 0; i < parameter_count_; ++i) {
    unsigned p = parameters_[i];
    if (p == 0) {
      attr_ = SCREEN_NORMAL_ATTR;
    } else if (p == 1) {
      attr_ |= HIGH_INTENSITY;
    } else if (p == 5) {
      attr_ |= BLINKING;
    } else if (p >= 30 && p <= 37) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | PC_COLOUR[p - 30]);
    } else if (p >= 40 && p <= 47) {
      attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (PC_COLOUR[p - 40] << 4));
    }
  }
}

void ScreenModel::print(uint8_t byte) {
  if (wrap_pending_) {
    new_line();
  }
  line_[column_] = ScreenCell{byte, attr_};
  // Cells skipped by a cursor move stay unwritten: they show as blank.
  if (column_ + 1 > line_length_) line_length_ = column_ + 1;
  if (column_ + 1 == SCREEN_COLUMNS) {
    // column_ stays at 79 here, so it never indexes past line_.
    wrap_pending_ = true;
  } else {
    ++column_;
  }
}

void ScreenModel::new_line() {
  // The row goes out before its cells are blanked, as the receiver reads line_ itself. Cells
  // beyond line_length_ are blank already.
  rows_.row(line_, line_length_);
  for (size_t i = 0; i < line_length_; ++i) line_[i] = ScreenCell{};
  line_length_ = 0;
  column_ = 0;
  wrap_pending_ = false;
}

// The cursor's line is dropped without being given as a row; attr_ is left as it is.
void ScreenModel::clear_screen() {
  rows_.clear();
  for (size_t i = 0; i < line_length_; ++i) line_[i] = ScreenCell{};
  line_length_ = 0;
  column_ = 0;
  wrap_pending_ = false;
}
