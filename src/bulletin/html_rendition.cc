#include "bulletin/html_rendition.h"

#include <cstdint>
#include <cstdio>

#include "bulletin/ansi_rendition.h"
#include "bulletin/cp437.h"
#include "bulletin/screen_model.h"

namespace {

constexpr uint8_t BLINKING = 0x80;

// The VGA text palette: colour numbers 0 to 7, then the same with high intensity.
constexpr const char* VGA_PALETTE[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// The screen has laid out the TABs already; tab-size keeps the terminal's
// stops for any text a sysop puts into the block by hand.
std::string style_sheet() {
  const std::string block = std::string("pre.") + HTML_BLOCK_CLASS;
  std::string css;
  css += block +
         " {\n  display: inline-block; min-width: 80ch; margin: 0; padding: 0.5em;\n"
         "  background: #000000; color: #aaaaaa;\n"
         "  font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", Menlo, Consolas, "
         "\"Courier New\", monospace;\n"
         "  font-size: 16px; line-height: 1.2; tab-size: 8;\n}\n";
  char rule[96];
  for (int colour = 0; colour < 16; ++colour) {
    std::snprintf(rule, sizeof rule, " .f%d { color: %s; }\n", colour, VGA_PALETTE[colour]);
    css += block + rule;
  }
  for (int colour = 1; colour < 8; ++colour) {
    std::snprintf(rule, sizeof rule, " .b%d { background-color: %s; }\n", colour,
                  VGA_PALETTE[colour]);
    css += block + rule;
  }
  // Blinking hides the character and keeps its background, as the VGA does.
  css += block + " .k { animation: vostrel-blink 1s step-end infinite; }\n";
  css += "@keyframes vostrel-blink { 50% { color: transparent; } }\n";
  return css;
}

void append_classes(uint8_t attr, std::string& out) {
  char text[16];
  int foreground = attr & 0x0F;
  int background = (attr >> 4) & 0x07;
  const char* space = "";
  if (foreground != SCREEN_NORMAL_ATTR) {
    std::snprintf(text, sizeof text, "f%d", foreground);
    out += text;
    space = " ";
  }
  if (background != 0) {
    std::snprintf(text, sizeof text, "%sb%d", space, background);
    out += text;
    space = " ";
  }
  if (attr & BLINKING) {
    out += space;
    out += 'k';
  }
}

void append_escaped(uint8_t character, std::string& out) {
  switch (character) {
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '&':
      out += "&amp;";
      return;
    default:
      append_cp437_utf8(character, out);
  }
}

// The lines of the screen as the content of the <pre> block, and the first
// line that shows anything as the page's title.
class HtmlLines : public ScreenRows {
 public:
  void row(const ScreenCell* cells, size_t count) override {
    // A line end goes inside a run only when the run goes on after it.
    if (rows_ > 0) ++line_ends_;
    ++rows_;
    for (size_t i = 0; i < count; ++i) {
      // An unwritten cell is blank in the normal attribute.
      uint8_t character = cells[i].character ? cells[i].character : ' ';
      uint8_t attr = cells[i].character ? cells[i].attr : SCREEN_NORMAL_ATTR;
      if (attr != open_attr_) {
        if (open_attr_ != SCREEN_NORMAL_ATTR) text_ += "</span>";
        write_line_ends();
        if (attr != SCREEN_NORMAL_ATTR) {
          text_ += "<span class=\"";
          append_classes(attr, text_);
          text_ += "\">";
        }
        open_attr_ = attr;
      }
      write_line_ends();
      append_escaped(character, text_);
    }
    if (title_.empty()) take_title(cells, count);
  }

  void clear() override {
    text_.clear();
    line_ends_ = 0;
    title_.clear();
    rows_ = 0;
    open_attr_ = SCREEN_NORMAL_ATTR;
  }

  // The block's content, every element closed.
  std::string finish() {
    if (open_attr_ != SCREEN_NORMAL_ATTR) text_ += "</span>";
    open_attr_ = SCREEN_NORMAL_ATTR;
    write_line_ends();
    return std::move(text_);
  }

  const std::string& title() const { return title_; }

 private:
  void write_line_ends() {
    text_.append(line_ends_, '\n');
    line_ends_ = 0;
  }

  void take_title(const ScreenCell* cells, size_t count) {
    size_t first = 0;
    while (first < count && (cells[first].character <= ' ' || cells[first].character == 0xFF))
      ++first;
    size_t end = count;
    while (end > first && (cells[end - 1].character <= ' ' || cells[end - 1].character == 0xFF))
      --end;
    for (size_t i = first; i < end; ++i)
      append_escaped(cells[i].character ? cells[i].character : ' ', title_);
  }

  std::string text_;
  std::string title_;
  size_t rows_ = 0;
  size_t line_ends_ = 0;  // not yet written
  uint8_t open_attr_ = SCREEN_NORMAL_ATTR;
};

}  // namespace

std::string html_rendition(std::string_view coded_text, HtmlForm form, HtmlColours colours) {
  HtmlLines lines;
  ScreenModel screen(lines);
  screen.feed(colours == HtmlColours::mono ? mono_rendition(coded_text)
                                           : ansi_rendition(coded_text));
  screen.finish();
  std::string title = lines.title().empty() ? "Bulletin" : lines.title();

  std::string html;
  if (form == HtmlForm::page) {
    html +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
    html += title;
    html += "</title>\n<style>\nbody { margin: 0; padding: 1em; background: #000000; }\n";
    html += style_sheet();
    html += "</style>\n</head>\n<body>\n";
  } else {
    html += "<style>\n" + style_sheet() + "</style>\n";
  }
  // The parser drops one line end right after <pre>; this one, so that a
  // text that begins with an empty line keeps it.
  html += std::string("<pre class=\"") + HTML_BLOCK_CLASS + "\">\n";
  html += lines.finish();
  html += "</pre>\n";
  if (form == HtmlForm::page) html += "</body>\n</html>\n";
  return html;
}
