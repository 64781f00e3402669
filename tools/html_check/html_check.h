// A strict checker for the converter's HTML, for the tests and the fuzz
// target: a page or fragment passes only when a browser cannot read it two
// ways. Text is valid UTF-8 without control characters (LF and TAB aside);
// '<' only opens a tag and '&' only starts &lt; &gt; &amp; or &quot;; '>'
// in text is escaped as well; attribute values are double-quoted; every
// element is closed in order, and only the elements of the rendition occur,
// where they belong. On success the characters shown in the <pre> block come
// back with the classes of the <span> around each.
#ifndef VOSTREL_TOOLS_HTML_CHECK_H_
#define VOSTREL_TOOLS_HTML_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace html_check {

struct Shown {
  std::string character;  // one character, in UTF-8 ("\n" for a line end)
  std::string classes;    // the class attribute of the enclosing <span>, "" outside one
};

struct Result {
  std::string problem;  // "" when the HTML is sound
  std::vector<Shown> shown;
  std::string title;
};

namespace detail {

inline bool valid_utf8(std::string_view s, std::string& problem) {
  for (size_t i = 0; i < s.size();) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      problem = "bad UTF-8 at " + std::to_string(i);
      return false;
    }
    uint32_t code = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      uint8_t c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) {
        problem = "bad UTF-8 at " + std::to_string(i);
        return false;
      }
      code = (code << 6) | (c & 0x3F);
    }
    static constexpr uint32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < MIN[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      problem = "bad UTF-8 at " + std::to_string(i);
      return false;
    }
    if ((code < 0x20 && code != '\n' && code != '\t') || (code >= 0x7F && code < 0xA0)) {
      problem = "control character at " + std::to_string(i);
      return false;
    }
    i += n;
  }
  return true;
}

inline size_t utf8_length(uint8_t lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
}

struct Tag {
  bool end = false;
  std::string name;
  std::string class_value;
  bool has_charset = false;
};

// Reads the tag at html[i] == '<'; moves i past it.
inline bool read_tag(std::string_view html, size_t& i, Tag& tag, std::string& problem) {
  size_t start = i++;
  if (i < html.size() && html[i] == '/') {
    tag.end = true;
    ++i;
  }
  while (i < html.size() && html[i] >= 'a' && html[i] <= 'z') tag.name += html[i++];
  if (tag.name.empty()) {
    problem = "a '<' that opens no tag at " + std::to_string(start);
    return false;
  }
  for (;;) {
    if (i >= html.size()) {
      problem = "unclosed tag at " + std::to_string(start);
      return false;
    }
    if (html[i] == '>') {
      ++i;
      return true;
    }
    if (tag.end || html[i] != ' ') {
      problem = "bad tag at " + std::to_string(start);
      return false;
    }
    ++i;
    std::string name;
    while (i < html.size() && ((html[i] >= 'a' && html[i] <= 'z') || html[i] == '-'))
      name += html[i++];
    if (name.empty() || i + 1 >= html.size() || html[i] != '=' || html[i + 1] != '"') {
      problem = "bad attribute at " + std::to_string(i);
      return false;
    }
    i += 2;
    size_t value_end = html.find('"', i);
    if (value_end == std::string_view::npos) {
      problem = "unclosed attribute value at " + std::to_string(i);
      return false;
    }
    std::string_view value = html.substr(i, value_end - i);
    if (value.find_first_of("<>&") != std::string_view::npos) {
      problem = "unescaped attribute value at " + std::to_string(i);
      return false;
    }
    if (name == "class") tag.class_value = value;
    if (name == "charset") tag.has_charset = value == "utf-8";
    i = value_end + 1;
  }
}

// The parent each element must have ("" for the top of a fragment).
inline bool allowed_in(const std::string& name, const std::string& parent, bool page) {
  if (name == "html") return page && parent.empty();
  if (name == "head" || name == "body") return parent == "html";
  if (name == "meta" || name == "title") return parent == "head";
  if (name == "style") return page ? parent == "head" : parent.empty();
  if (name == "pre") return page ? parent == "body" : parent.empty();
  if (name == "span") return parent == "pre";  // runs of one attribute do not nest
  return false;
}

}  // namespace detail

inline Result check(std::string_view html, bool page) {
  using namespace detail;
  Result r;
  if (!valid_utf8(html, r.problem)) return r;
  size_t i = 0;
  if (page) {
    constexpr std::string_view DOCTYPE = "<!DOCTYPE html>\n";
    if (html.substr(0, DOCTYPE.size()) != DOCTYPE) {
      r.problem = "no <!DOCTYPE html> first";
      return r;
    }
    i = DOCTYPE.size();
  }
  std::vector<Tag> open;
  bool seen_pre = false, seen_charset = false, seen_title = false, after_pre_start = false;
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      Tag tag;
      if (!read_tag(html, i, tag, r.problem)) return r;
      if (tag.end) {
        if (open.empty() || open.back().name != tag.name) {
          r.problem = "</" + tag.name + "> does not close the open element";
          return r;
        }
        open.pop_back();
        continue;
      }
      std::string parent = open.empty() ? "" : open.back().name;
      if (!allowed_in(tag.name, parent, page)) {
        r.problem = "<" + tag.name + "> inside <" + parent + ">";
        return r;
      }
      if (tag.name == "meta") {  // void: no end tag
        seen_charset = seen_charset || tag.has_charset;
        continue;
      }
      if (tag.name == "pre") {
        if (seen_pre) {
          r.problem = "a second <pre>";
          return r;
        }
        seen_pre = true;
        after_pre_start = true;
      }
      if (tag.name == "title") seen_title = true;
      open.push_back(tag);
      if (tag.name == "style" || tag.name == "title") {
        // Raw text up to its end tag, with no markup inside.
        std::string end = "</" + tag.name + ">";
        size_t stop = html.find(end, i);
        if (stop == std::string_view::npos) {
          r.problem = "no " + end;
          return r;
        }
        std::string_view raw = html.substr(i, stop - i);
        if (raw.find('<') != std::string_view::npos) {
          r.problem = "'<' inside <" + tag.name + ">";
          return r;
        }
        if (tag.name == "title") r.title = raw;
        i = stop;
      }
      continue;
    }
    std::string parent = open.empty() ? "" : open.back().name;
    bool in_block = parent == "pre" || parent == "span";
    if (c == '>') {
      r.problem = "unescaped '>' at " + std::to_string(i);
      return r;
    }
    std::string character;
    if (c == '&') {
      size_t semicolon = html.find(';', i);
      std::string_view entity =
          semicolon == std::string_view::npos ? "" : html.substr(i, semicolon - i + 1);
      if (entity == "&lt;") {
        character = "<";
      } else if (entity == "&gt;") {
        character = ">";
      } else if (entity == "&amp;") {
        character = "&";
      } else if (entity == "&quot;") {
        character = "\"";
      } else {
        r.problem = "a bare '&' at " + std::to_string(i);
        return r;
      }
      i = semicolon + 1;
    } else {
      size_t n = utf8_length(static_cast<uint8_t>(c));
      character = html.substr(i, n);
      i += n;
    }
    if (!in_block) {
      if (character != "\n") {
        r.problem = "text outside the <pre> block at " + std::to_string(i);
        return r;
      }
      continue;
    }
    // The parser drops a line end right after <pre>.
    if (after_pre_start && parent == "pre" && character == "\n" && r.shown.empty()) {
      after_pre_start = false;
      continue;
    }
    after_pre_start = false;
    r.shown.push_back({character, parent == "span" ? open.back().class_value : ""});
  }
  if (!open.empty()) {
    r.problem = "<" + open.back().name + "> not closed";
    return r;
  }
  if (!seen_pre) r.problem = "no <pre> block";
  if (page && (!seen_charset || !seen_title)) r.problem = "no charset or no title";
  return r;
}

}  // namespace html_check

#endif  // VOSTREL_TOOLS_HTML_CHECK_H_
