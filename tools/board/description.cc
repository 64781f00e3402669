/*
 * Turns a line-based text description of a sample board into a list of output files held in
 * memory; nothing is written to disk here. Each statement is split into a keyword and a value,
 * looked up in one table, checked against the place where it stands, and handed to that table
 * row's handler. The handlers gather users, nodes, drop file lines or text in a shared Parser,
 * which describes one file at a time. A statement that starts a file or a directory first turns
 * what was gathered into bytes, and the end of the input does the same for the last file. The
 * place check must come before the handler, because handlers use the current section and the last
 * user without looking.
 */
#include "board/description.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "board/records.h"

namespace board {

// Decodes the escapes in one left-to-right pass, so decoded bytes are not looked at again. A `^`
// before anything but `A` or `^`, and a backslash that ends the text, stand for themselves, while
// an unknown backslash escape fails. `out` is cleared first, so it must not be the same string as
// `text`, and after a failure it holds only the part decoded so far.
bool unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // `^Ay` gives the byte 0x01 and then `y`; `^^A` gives the two characters `^A`, since the
    // second `^` is consumed here.
    if (c == '^' && i + 1 < text.size() && (text[i + 1] == 'A' || text[i + 1] == '^')) {
      out += text[i + 1] == 'A' ? '\x01' : '^';
      ++i;
    } else if (c == '\\' && i + 1 < text.size()) {
      char e = text[++i];
      switch (e) {
        case 'r':
          out += '\r';
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'e':
          out += '\x1b';
          break;
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 's':
          // Blanks between a keyword and its value are dropped, so `\s` is the way to begin a
          // value with a space.
          out += ' ';
          break;
        case '\\':
          out += '\\';
          break;
        case 'x': {
          // `i` stands on the `x` and both digits must exist: in `\x41` it is 1 and the size is 4,
          // which passes; `\x4` has size 3 and is refused.
          if (i + 2 >= text.size()) return false;
          std::string hex = text.substr(i + 1, 2);
          char* end = nullptr;
          long v = std::strtol(hex.c_str(), &end, 16);
          if (hex.size() != 2 || *end != '\0') return false;
          out += static_cast<char>(v);
          // Steps onto the second digit; the loop's own increment then moves past it.
          i += 2;
          break;
        }
        default:
          return false;
      }
    } else {
      out += c;
    }
  }
  return true;
}

namespace {

// Splits "keyword rest" at the first run of blanks; a text of blanks alone
// gives an empty keyword and rest.
void split_statement(const std::string& line, std::string& keyword, std::string& rest) {
  keyword.clear();
  rest.clear();
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return;
  size_t end = line.find_first_of(" \t", start);
  // With no blank after the keyword, it takes the whole remainder and `rest` stays empty.
  keyword = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (end != std::string::npos) {
    size_t value = line.find_first_not_of(" \t", end);
    // Only the blanks before the value go. Those inside it or at its end are kept, so trailing
    // spaces in a description count as text.
    if (value != std::string::npos) rest = line.substr(value);
  }
}

// Decimal, 0x hex or 0 octal, as strtoul reads them.
bool parse_number(const std::string& text, unsigned long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoul leaves errno alone when it succeeds, so an old error would otherwise look like an
  // overflow of this number.
  errno = 0;
  value = std::strtoul(text.c_str(), &end, 0);
  // The whole text must be used up: `0x19` and `25` both give 25, `031` gives 25 as octal, and
  // `25x` or `25` with a blank after it is refused.
  return errno == 0 && *end == '\0';
}

// The kind of file now open, which decides what finish() builds. It is kNone before the first file
// and after a `dir`, so statements that belong inside a file are refused there.
enum class Section { kNone, kUsers, kNodes, kXtrn, kText };

// The file being described, and the files described before it.
struct Parser {
  explicit Parser(std::vector<OutputFile>& out) : files(out) {}
  // The caller's own vector, which must outlive the parser; finished files go straight into it.
  std::vector<OutputFile>& files;
  Section section = Section::kNone;
  std::string path;
  std::vector<User> users;
  UserFormat format = UserFormat::kUserDat;
  // Path and name width of each index asked for. They are built only in finish(), from the
  // complete user list, so a `namefile` may stand before, between or after the users.
  std::vector<std::pair<std::string, size_t>> name_files;
  std::vector<Node> nodes;
  Xtrn xtrn;
  std::string text;

  // Adds the file being described (and a user file's name indexes) to
  // `files`, and starts over outside any file.
  void finish() {
    // With no file open nothing is added, which lets the start handlers call this without asking
    // whether there is one.
    switch (section) {
      case Section::kUsers: {
        files.push_back(
            {path, format == UserFormat::kUserTab ? user_tab_file(users) : user_file(users)});
        std::vector<std::string> names;
        // The names keep the order of the users, and every index is made from this same list, each
        // with its own width.
        for (const User& u : users) names.push_back(u.get("name"));
        for (const auto& [p, width] : name_files) files.push_back({p, name_index(names, width)});
        break;
      }
      case Section::kNodes:
        files.push_back({path, node_file(nodes)});
        break;
      case Section::kXtrn:
        files.push_back({path, xtrn.text()});
        break;
      case Section::kText:
        files.push_back({path, text});
        break;
      case Section::kNone:
        break;
    }
    // All that was gathered is reset, or the next file would inherit users, format or text from
    // this one. `path` may stay, as opening a file sets it anew.
    section = Section::kNone;
    users.clear();
    format = UserFormat::kUserDat;
    name_files.clear();
    nodes.clear();
    xtrn = Xtrn();
    text.clear();
  }
};

// Where a statement may stand.
enum class Place {
  kFileStart,      // anywhere; it ends the file before it and needs a path
  kUserFile,       // in a user file
  kUserFileStart,  // in a user file, before its first `user`
  kUserRecord,     // after a `user`
  kUserTabRecord,  // after a `user` of a user.tab file
  kNodeFile,
  kDropFile,
  kTextFile,
};

// A statement's handler: an empty text when it is done, else the reason.
using Handler = std::string (*)(Parser& parser, const std::string& keyword,
                                const std::string& value);

// A row of the statement table: the word, where it may stand, and what carries it out. Several
// words can share a handler, which then tells them apart by the keyword it is given.
struct Keyword {
  const char* name;
  Place place;
  Handler handle;
};

// Why the statement cannot stand where the parser is, or an empty text.
std::string misplaced(const Parser& p, const Keyword& k, const std::string& value) {
  const std::string keyword = k.name;
  // Being in a record means that `users` is not empty, which is what makes `users.back()` valid in
  // the record handlers.
  const bool in_record = p.section == Section::kUsers && !p.users.empty();
  switch (k.place) {
    case Place::kFileStart:
      return value.empty() ? keyword + " needs a path" : "";
    case Place::kUserFile:
      return p.section == Section::kUsers ? "" : keyword + " outside a user file";
    case Place::kUserFileStart:
      // The format is fixed before the first user because the whole file is written in one format,
      // and `field` and `fields` are accepted or refused by the format known at that point.
      return p.section == Section::kUsers && p.users.empty()
                 ? ""
                 : keyword + " outside a user file's start";
    case Place::kUserRecord:
      return in_record ? "" : keyword + " outside a user record";
    case Place::kUserTabRecord:
      if (!in_record) return keyword + " outside a user record";
      return p.format == UserFormat::kUserTab ? "" : keyword + " outside a user.tab file";
    case Place::kNodeFile:
      return p.section == Section::kNodes ? "" : keyword + " outside a node file";
    case Place::kDropFile:
      return p.section == Section::kXtrn ? "" : keyword + " outside a drop file";
    case Place::kTextFile:
      return p.section == Section::kText ? "" : keyword + " outside a text file";
  }
  return "";
}

// dir PATH
std::string make_dir(Parser& p, const std::string&, const std::string& value) {
  // Closes the open file first, so that entries keep the order of the description and later record
  // statements cannot reach the earlier file.
  p.finish();
  p.files.push_back({value, "", true});
  return "";
}

// userfile, nodefile, xtrnfile and textfile PATH
template <Section S>
std::string start_file(Parser& p, const std::string&, const std::string& value) {
  // The old file must be finished before `section` and `path` change, since finish() reads both to
  // build and name it.
  p.finish();
  p.section = S;
  p.path = value;
  return "";
}

// namefile PATH WIDTH
std::string add_name_file(Parser& p, const std::string&, const std::string& value) {
  std::string path, width_text;
  split_statement(value, path, width_text);
  unsigned long width = 0;
  // Widths from 1 to 80 pass. A missing width arrives as an empty text, which parse_number
  // refuses.
  if (!parse_number(width_text, width) || width == 0 || width > 80) return "bad name width";
  p.name_files.emplace_back(path, width);
  return "";
}

// format USER.DAT or user.tab
std::string set_format(Parser& p, const std::string&, const std::string& value) {
  if (value == "USER.DAT") {
    p.format = UserFormat::kUserDat;
  } else if (value == "user.tab") {
    p.format = UserFormat::kUserTab;
  } else {
    return "unknown format " + value;
  }
  return "";
}

// user
std::string add_user(Parser& p, const std::string&, const std::string&) {
  p.users.emplace_back();
  // A user who is given no `flags` statement has eight zeros there; a later `flags` sets the field
  // again.
  p.users.back().set("flags", "00000000");
  return "";
}

// name, logons, ..., flags TEXT
std::string set_user_field(Parser& p, const std::string& keyword, const std::string& value) {
  std::string bytes;
  if (!unescape(value, bytes)) return "bad escape";
  // The keyword itself is the field's key, so a word added to the table for this handler must be a
  // key that User::set takes.
  p.users.back().set(keyword, bytes);
  return "";
}

// raw OFFSET TEXT
std::string add_raw(Parser& p, const std::string&, const std::string& value) {
  std::string offset_text, escaped, bytes;
  split_statement(value, offset_text, escaped);
  unsigned long offset = 0;
  // The shift binds tighter than the comparison: offsets up to 1048576 are accepted, that one
  // included.
  if (!parse_number(offset_text, offset) || offset > 1 << 20) return "bad raw offset";
  if (!unescape(escaped, bytes)) return "bad escape";
  p.users.back().raw.emplace_back(offset, bytes);
  return "";
}

// length N
std::string set_length(Parser& p, const std::string&, const std::string& value) {
  unsigned long n = 0;
  if (!parse_number(value, n) || n > 1 << 20) return "bad length";
  p.users.back().length = n;
  return "";
}

// field N TEXT
std::string set_numbered_field(Parser& p, const std::string&, const std::string& value) {
  std::string number, escaped, bytes;
  split_statement(value, number, escaped);
  unsigned long n = 0;
  // Field numbers count from 0, so the count itself is already out of range here, whereas `fields`
  // below accepts it as a number of fields.
  if (!parse_number(number, n) || n >= USER_TAB_FIELD_COUNT) return "bad field number";
  if (!unescape(escaped, bytes)) return "bad escape";
  p.users.back().numbered.emplace_back(n, bytes);
  return "";
}

// fields N
std::string set_field_count(Parser& p, const std::string&, const std::string& value) {
  std::string number, ignored;
  // Only the first word is read as the number; whatever follows it is ignored.
  split_statement(value, number, ignored);
  unsigned long n = 0;
  if (!parse_number(number, n) || n > USER_TAB_FIELD_COUNT) return "bad field number";
  p.users.back().field_count = n;
  return "";
}

// The keys of a `node` item other than spare, and the field each sets.
struct NodeKey {
  const char* key;
  void (*set)(Node& node, unsigned long value);
};
// A new numeric key needs only a row here. The lambdas capture nothing, which is what lets them
// convert to plain function pointers.
const NodeKey NODE_KEYS[] = {
    {"state", [](Node& n, unsigned long v) { n.state = static_cast<uint8_t>(v); }},
    {"errors", [](Node& n, unsigned long v) { n.error_count = static_cast<uint8_t>(v); }},
    {"activity", [](Node& n, unsigned long v) { n.activity = static_cast<uint8_t>(v); }},
    {"user", [](Node& n, unsigned long v) { n.user_number = static_cast<uint16_t>(v); }},
    {"rate", [](Node& n, unsigned long v) { n.connect_rate = static_cast<uint16_t>(v); }},
    {"flags", [](Node& n, unsigned long v) { n.node_flags = static_cast<uint16_t>(v); }},
    {"arg", [](Node& n, unsigned long v) { n.activity_arg = static_cast<uint16_t>(v); }},
};

// node KEY=N ...
std::string add_node(Parser& p, const std::string&, const std::string& value) {
  Node n;
  std::istringstream in(value);
  std::string item;
  // Items are parted by blanks and may come in any order; a key given twice keeps its last value.
  while (in >> item) {
    size_t eq = item.find('=');
    if (eq == std::string::npos) return "node item without =: " + item;
    std::string k = item.substr(0, eq), v = item.substr(eq + 1);
    unsigned long num = 0;
    if (k == "spare") {
      // The prefix makes parse_number read the digits as hex and reject any other character, so
      // the loop below can convert each pair unchecked: `spare=0102a0ff` gives the bytes 01, 02,
      // a0, ff.
      if (v.size() != 8 || !parse_number("0x" + v, num)) return "spare needs 8 hex digits";
      for (int i = 0; i < 4; ++i)
        n.spare[i] = static_cast<uint8_t>(std::strtoul(v.substr(2 * i, 2).c_str(), nullptr, 16));
      continue;
    }
    if (!parse_number(v, num) || num > 0xFFFF) return "bad number in " + item;
    const NodeKey* key = nullptr;
    for (const NodeKey& candidate : NODE_KEYS)
      if (k == candidate.key) key = &candidate;
    if (!key) return "unknown node key " + k;
    key->set(n, num);
  }
  // Reached only when every item was good, so a failed statement adds no node. A bare `node` adds
  // one with its default values.
  p.nodes.push_back(n);
  return "";
}

// set KEY TEXT
std::string set_drop_line(Parser& p, const std::string&, const std::string& value) {
  std::string key, escaped, bytes;
  split_statement(value, key, escaped);
  if (key.empty()) return "set needs a key";
  if (!unescape(escaped, bytes)) return "bad escape";
  if (!p.xtrn.set(key, bytes)) return "unknown drop file key " + key;
  return "";
}

// program TEXT
std::string add_program(Parser& p, const std::string&, const std::string& value) {
  std::string bytes;
  if (!unescape(value, bytes)) return "bad escape";
  p.xtrn.programs.push_back(bytes);
  return "";
}

// xtrn_lines N (a text with a bad escape is a bad escape before a bad count)
std::string set_drop_lines(Parser& p, const std::string&, const std::string& value) {
  std::string bytes;
  if (!unescape(value, bytes)) return "bad escape";
  unsigned long n = 0;
  // The count is read from the text as written, not from its decoded bytes: `\x35` passes the
  // escape check and is then a bad count, although it decodes to `5`.
  if (!parse_number(value, n)) return "bad line count";
  p.xtrn.line_limit = n;
  return "";
}

// xtrn_line_end TEXT
std::string set_drop_line_end(Parser& p, const std::string&, const std::string& value) {
  std::string bytes;
  if (!unescape(value, bytes)) return "bad escape";
  p.xtrn.line_end = bytes;
  return "";
}

// line TEXT and bytes TEXT
std::string add_text(Parser& p, const std::string& keyword, const std::string& value) {
  std::string bytes;
  if (!unescape(value, bytes)) return "bad escape";
  p.text += bytes;
  // `line Hi` adds four bytes, `bytes Hi` only two, so `bytes` can build a line in pieces or leave
  // the last one without an ending.
  if (keyword == "line") p.text += "\r\n";
  return "";
}

// Every statement of a description, with the place it may stand in.
const Keyword KEYWORDS[] = {
    {"dir", Place::kFileStart, make_dir},
    {"userfile", Place::kFileStart, start_file<Section::kUsers>},
    {"nodefile", Place::kFileStart, start_file<Section::kNodes>},
    {"xtrnfile", Place::kFileStart, start_file<Section::kXtrn>},
    {"textfile", Place::kFileStart, start_file<Section::kText>},
    {"namefile", Place::kUserFile, add_name_file},
    {"format", Place::kUserFileStart, set_format},
    {"user", Place::kUserFile, add_user},
    {"name", Place::kUserRecord, set_user_field},
    {"logons", Place::kUserRecord, set_user_field},
    {"minutes", Place::kUserRecord, set_user_field},
    {"posts", Place::kUserRecord, set_user_field},
    {"uploads", Place::kUserRecord, set_user_field},
    {"downloads", Place::kUserRecord, set_user_field},
    {"credits", Place::kUserRecord, set_user_field},
    {"level", Place::kUserRecord, set_user_field},
    {"flags", Place::kUserRecord, set_user_field},
    {"raw", Place::kUserRecord, add_raw},
    {"length", Place::kUserRecord, set_length},
    {"field", Place::kUserTabRecord, set_numbered_field},
    {"fields", Place::kUserTabRecord, set_field_count},
    {"node", Place::kNodeFile, add_node},
    {"set", Place::kDropFile, set_drop_line},
    {"program", Place::kDropFile, add_program},
    {"xtrn_lines", Place::kDropFile, set_drop_lines},
    {"xtrn_line_end", Place::kDropFile, set_drop_line_end},
    {"line", Place::kTextFile, add_text},
    {"bytes", Place::kTextFile, add_text},
};

// The match is exact, case included. The result points into the constant table, so it stays valid,
// and null means an unknown word.
const Keyword* find_keyword(const std::string& name) {
  for (const Keyword& k : KEYWORDS)
    if (name == k.name) return &k;
  return nullptr;
}

}  // namespace

// Stops at the first bad statement, sets `error` and returns false. Files finished before that
// statement are already in `files` and stay there; the one still open is not added. On success
// `error` is left untouched.
bool parse_description(const std::string& text, std::vector<OutputFile>& files,
                       std::string& error) {
  Parser parser(files);
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline removes only the newline, so a description with CRLF line ends would otherwise carry
    // a carriage return into each value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    // A `#` starts a remark only as the first character after blanks; later in a line it is part
    // of the value. Skipped lines have been counted already, so error messages keep the true line
    // number.
    if (first == std::string::npos || line[first] == '#') continue;
    std::string keyword, value;
    split_statement(line, keyword, value);
    const Keyword* k = find_keyword(keyword);
    std::string reason = !k ? "unknown keyword " + keyword : misplaced(parser, *k, value);
    // The handler runs only when the place is right, so a `userfile` without a path is refused
    // before it can close the file before it.
    if (reason.empty()) reason = k->handle(parser, keyword, value);
    if (!reason.empty()) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  // No further statement comes to close the last file, so it would be lost without this call.
  parser.finish();
  return true;
}

}  // namespace board
