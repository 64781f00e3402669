/*
 * Builds the files of a test board as byte strings: user records in two formats, name indexes,
 * node records and the drop file. parse_description feeds a line-based description to Parser,
 * which gathers one section at a time and turns it into entries of the caller's list when the next
 * section or the end closes it. That path does not touch the disk; write_file and
 * write_random_users do. A user's values are kept by key and placed through the table of the
 * chosen format, with raw bytes and the length applied last.
 */
#include "board/board.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace board {

const std::vector<UserField>& user_fields() {
  // write_random_users picks these by position: 0 is the name, 1 to 6 the counters, 7 the level
  // and 8 the flags, so the order has to stay.
  static const std::vector<UserField> fields = {
      {"name", 0, 25},      {"logons", 388, 10},  {"minutes", 398, 20},
      {"posts", 418, 27},   {"uploads", 445, 15}, {"downloads", 460, 15},
      {"credits", 475, 22}, {"level", 497, 2},    {"flags", 538, 8},
  };
  return fields;
}

namespace {

const UserField* find_field(const std::string& key) {
  for (const UserField& f : user_fields())
    if (key == f.key) return &f;
  return nullptr;
}

}  // namespace

// Replaces the value of a key already set, else appends the pair. The key is not checked here;
// user_record and user_tab_record refuse one they do not know. Returning the user lets calls be
// chained, as make_user does.
User& User::set(const std::string& key, const std::string& value) {
  for (auto& [k, v] : fields)
    if (k == key) {
      v = value;
      return *this;
    }
  fields.emplace_back(key, value);
  return *this;
}

std::string User::get(const std::string& key) const {
  for (const auto& [k, v] : fields)
    if (k == key) return v;
  return "";
}

User make_user(const std::string& name, const std::string& level, const std::string& posts) {
  User u;
  u.set("name", name).set("level", level).set("posts", posts).set("flags", "00000000");
  return u;
}

bool user_record(const User& user, std::string& out) {
  std::string record(USER_RECORD_LENGTH, ETX);
  for (const auto& [key, value] : user.fields) {
    const UserField* f = find_field(key);
    if (!f) return false;
    // Takes out as many characters as it puts in, at most the field's width, so the record keeps
    // its length: "Ann" overwrites 3 characters of the name field, and a name of 33 keeps its
    // first 25.
    record.replace(f->offset, std::min(value.size(), f->width), value, 0, f->width);
  }
  // Raw bytes go in after the fields and overwrite them. Where they reach past the end the record
  // grows, but the resize below cuts it back to the standard length unless the user sets a longer
  // one.
  for (const auto& [offset, bytes] : user.raw) {
    if (offset + bytes.size() > record.size()) record.resize(offset + bytes.size(), ETX);
    record.replace(offset, bytes.size(), bytes);
  }
  record.resize(user.length ? user.length : USER_RECORD_LENGTH, ETX);
  out = std::move(record);
  return true;
}

std::string user_file(const std::vector<User>& users) {
  std::string out;
  for (const User& u : users) {
    std::string record;
    if (user_record(u, record)) out += record;
  }
  return out;
}

int user_tab_field(const std::string& key) {
  // These are column numbers counted from 0 in the tab-separated line, the same indexes
  // default_tab_fields fills. The keys are the nine of user_fields(), so a user built for one
  // format can be written in the other.
  static const std::pair<const char*, int> FIELDS[] = {
      {"name", 1},     {"flags", 16},     {"logons", 32}, {"minutes", 34}, {"posts", 37},
      {"uploads", 42}, {"downloads", 44}, {"level", 49},  {"credits", 56},
  };
  for (const auto& [k, n] : FIELDS)
    if (key == k) return n;
  return -1;
}

namespace {

// Plausible values of the fields that the bulletin does not read.
std::vector<std::string> default_tab_fields(uint64_t number, const std::string& alias) {
  const std::string date = "20250114T093000Z";
  const std::string no_flags(26, ' ');
  // Each column starts as 0, so a counter that was not set is written as 0 here, where user_record
  // leaves ETX.
  std::vector<std::string> f(USER_TAB_FIELD_COUNT, "0");
  f[0] = std::to_string(number);
  f[1] = alias;
  f[2] = alias;               // real name
  f[3] = alias.substr(0, 8);  // handle
  f[4] = "";
  f[5] = "192.168.1." + std::to_string(number % 250 + 1);
  f[6] = "host" + std::to_string(number) + ".example.net";
  f[7] = "";
  f[8] = "12 Main Street";
  f[9] = "Springfield, USA";
  f[10] = "12345";
  f[11] = "555-0100";
  f[12] = "19800101";
  f[13] = "M";
  f[14] = "";
  f[15] = "Telnet";
  f[17] = "1fe";  // QWK bits
  f[21] = "";
  f[22] = "DEFAULT";
  f[23] = "zip";
  f[24] = "Z";
  f[25] = "local-general";
  f[26] = "main-uploads";
  f[27] = "";
  for (size_t i = 28; i <= 31; ++i) f[i] = date;
  f[47] = "PASSWORD";
  f[48] = date;
  for (size_t i = 50; i <= 55; ++i) f[i] = no_flags;
  f[60] = "";
  f[63] = "";
  f[64] = "";
  f[67] = date;
  return f;
}

// A flags text of hex digits as the board writes misc bits: its value in
// lower-case hexadecimal; any other text as it is.
std::string tab_flags(const std::string& text) {
  // More than 16 digits would not fit the 64 bits that strtoull reads, so such a text goes out
  // unchanged. "00000040" comes out as "40" and "00000000" as "0".
  if (text.empty() || text.size() > 16 ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return text;
  char out[24];
  std::snprintf(out, sizeof out, "%llx", std::strtoull(text.c_str(), nullptr, 16));
  return out;
}

// Ends each field with a tab, cuts the line to one byte less than a record, fills up with tabs and
// puts the newline in the last byte. With a small count the missing fields therefore read as empty
// ones.
std::string tab_line(const std::vector<std::string>& fields, size_t count) {
  std::string line;
  for (size_t i = 0; i < count && i < fields.size(); ++i) line += fields[i] + '\t';
  if (line.size() > USER_TAB_RECORD_LENGTH - 1) line.resize(USER_TAB_RECORD_LENGTH - 1);
  line.resize(USER_TAB_RECORD_LENGTH - 1, '\t');
  line += '\n';
  return line;
}

}  // namespace

bool user_tab_record(const User& user, uint64_t number, std::string& out) {
  std::vector<std::string> fields = default_tab_fields(number, user.get("name"));
  // Later steps win over earlier ones: the defaults, then the named values, the numbered fields,
  // the raw bytes on the finished line, and last the length.
  for (const auto& [key, value] : user.fields) {
    int n = user_tab_field(key);
    if (n < 0) return false;
    fields[static_cast<size_t>(n)] = key == "flags" ? tab_flags(value) : value;
  }
  for (const auto& [n, value] : user.numbered) {
    if (n >= fields.size()) fields.resize(n + 1);
    fields[n] = value;
  }
  std::string record = tab_line(fields, user.field_count);
  for (const auto& [offset, bytes] : user.raw) {
    if (offset + bytes.size() > record.size()) record.resize(offset + bytes.size(), '\t');
    record.replace(offset, bytes.size(), bytes);
  }
  record.resize(user.length ? user.length : USER_TAB_RECORD_LENGTH, '\t');
  out = std::move(record);
  return true;
}

std::string user_tab_file(const std::vector<User>& users) {
  std::string out;
  uint64_t number = 0;
  for (const User& u : users) {
    std::string record;
    if (user_tab_record(u, ++number, record)) out += record;
  }
  return out;
}

// Each entry takes width + 2 bytes, the name cut or filled with ETX and then the line end, so
// entry i starts at i * (width + 2): with width 25 the third name is at 54.
std::string name_index(const std::vector<std::string>& names, size_t width) {
  std::string out;
  for (const std::string& name : names) {
    std::string field = name.substr(0, width);
    field.resize(width, ETX);
    out += field;
    out += "\r\n";
  }
  return out;
}

std::string node_record(const Node& n) {
  std::string r(NODE_RECORD_LENGTH, '\0');
  // Stores the low byte first whatever the host's byte order: 258 becomes the bytes 2 and 1. The
  // offsets 3, 5, 7 and 9 follow each other without gaps, which writing out a struct would not
  // promise.
  auto le16 = [&r](size_t at, uint16_t v) {
    r[at] = static_cast<char>(v & 0xFF);
    r[at + 1] = static_cast<char>(v >> 8);
  };
  r[0] = static_cast<char>(n.state);
  r[1] = static_cast<char>(n.error_count);
  r[2] = static_cast<char>(n.activity);
  le16(3, n.user_number);
  le16(5, n.connect_rate);
  le16(7, n.node_flags);
  le16(9, n.activity_arg);
  for (int i = 0; i < 4; ++i) r[11 + i] = static_cast<char>(n.spare[i]);
  return r;
}

std::string node_file(const std::vector<Node>& nodes) {
  std::string out;
  for (const Node& n : nodes) out += node_record(n);
  return out;
}

// text() writes the values in this order and without their keys, so a key added in the middle
// moves each later line of the drop file down.
const std::vector<std::pair<const char*, const char*>>& xtrn_keys() {
  // The drop file's lines in order; program names follow program_count.
  static const std::vector<std::pair<const char*, const char*>> keys = {
      {"caller_name", "Test Caller"},  // 1
      {"board_name", "Test Board"},
      {"sysop_name", "The Sysop"},
      {"guru_name", "The Guru"},
      {"control_dir", "../ctrl/"},  // 5
      {"data_dir", "../data/"},
      {"node_count", "4"},
      {"this_node", "1"},
      {"seconds_left", "3600"},
      {"term", "Y"},  // 10
      {"screen_rows", "24"},
      {"caller_credits", "0"},
      {"caller_level", "50"},
      {"line14", ""},
      {"text8", ""},  // 15
      {"code_char", ""},
      {"caller_number", "1"},
      {"text12", ""},
      {"comm_port", "0"},
      {"number20", "0"},  // 20
      {"hex21", "0"},
      {"number22", "0"},
      {"yes23", "N"},
      {"yes24", "N"},
      {"text40_1", ""},  // 25
      {"text40_2", ""},
      {"text40_3", ""},
      {"text40_4", ""},
      {"text40_5", ""},
      {"text40_6", ""},  // 30
      {"status_word_addr", "0"},
      {"program_count", ""},  // 32; empty: the number of programs
      {"text26_1", ""},       // 33 + n
      {"text26_2", ""},
      {"text26_3", ""},
      {"text26_4", ""},
      {"hex32", "0"},
      {"text30_1", ""},
      {"text30_2", ""},
      {"text10", ""},
      {"text26_5", ""},
      {"text26_6", ""},
      {"idle_flags", "0"},  // 43 + n
      {"text25", ""},
  };
  return keys;
}

Xtrn::Xtrn() {
  for (const auto& [k, v] : xtrn_keys()) values_.emplace_back(k, v);
}

bool Xtrn::set(const std::string& key, const std::string& value) {
  for (auto& [k, v] : values_)
    if (k == key) {
      v = value;
      return true;
    }
  return false;
}

std::string Xtrn::get(const std::string& key) const {
  for (const auto& [k, v] : values_)
    if (k == key) return v;
  return "";
}

std::string Xtrn::text() const {
  std::vector<std::string> lines;
  for (const auto& [k, v] : values_) {
    if (k == "program_count") {
      // With two programs and no value set, this line reads 2 and the names follow on the next two
      // lines. A set value replaces the number alone: the names in programs are written whatever
      // it says.
      lines.push_back(v.empty() ? std::to_string(programs.size()) : v);
      for (const std::string& p : programs) lines.push_back(p);
    } else {
      lines.push_back(v);
    }
  }
  if (line_limit && line_limit < lines.size()) lines.resize(line_limit);
  std::string out;
  for (const std::string& l : lines) out += l + line_end;
  return out;
}

// Reads text from left to right and writes out the plain bytes. A caret before other characters,
// and a caret or backslash at the very end, stand for themselves, while an unknown backslash
// escape fails. out must be another string than text, because it is cleared first; after a failure
// it holds the part done so far.
bool unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both characters are used up, so "^^A" gives a caret and an A, not the control byte.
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
        // split_statement drops the blanks before a value, so one that begins with a blank needs
        // an escape for it.
        case 's':
          out += ' ';
          break;
        case '\\':
          out += '\\';
          break;
        case 'x': {
          if (i + 2 >= text.size()) return false;
          std::string hex = text.substr(i + 1, 2);
          char* end = nullptr;
          long v = std::strtol(hex.c_str(), &end, 16);
          if (hex.size() != 2 || *end != '\0') return false;
          out += static_cast<char>(v);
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

// Makes each parent in turn: for "a/b/c" it tries a, then a/b, then a/b/c. A directory that exists
// already is no error, and the empty part before a leading slash is skipped.
bool make_directories(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty() && ::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    if (i < path.size()) partial += path[i];
  }
  return true;
}

bool write_file(const std::string& path, const std::string& bytes) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !make_directories(path.substr(0, slash)))
    return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the test, so the file is closed after a short write too, and an error
  // that shows up when the last buffered bytes are written still gives false.
  return std::fclose(f) == 0 && ok;
}

namespace {

// Splits "keyword rest" at the first run of blanks.
void split_statement(const std::string& line, std::string& keyword, std::string& rest) {
  size_t start = line.find_first_not_of(" \t");
  size_t end = line.find_first_of(" \t", start);
  keyword = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  rest.clear();
  if (end != std::string::npos) {
    size_t value = line.find_first_not_of(" \t", end);
    if (value != std::string::npos) rest = line.substr(value);
  }
}

// Accepts a text that is a number to its last character, so "12a" fails. Base 0 lets the prefix
// choose: 0x10 is 16 and 010 is 8. errno is cleared first because strtoul sets it on overflow and
// does not reset it.
bool parse_number(const std::string& text, unsigned long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoul(text.c_str(), &end, 0);
  return errno == 0 && *end == '\0';
}

enum class Section { kNone, kUsers, kNodes, kXtrn, kText };

// Holds the one file that is being described. start() opens a section, statement() adds to it or
// names the reason it cannot, and finish() turns what was gathered into entries of files. The list
// belongs to the caller and must outlive the parser.
struct Parser {
  explicit Parser(std::vector<OutputFile>& out) : files(out) {}
  std::vector<OutputFile>& files;
  Section section = Section::kNone;
  std::vector<User> users;
  std::vector<Node> nodes;
  Xtrn xtrn;
  std::string text;
  std::string path;
  // Path and width of each name index; the names are taken in finish(), so a namefile statement
  // may stand before or after the users.
  std::vector<std::pair<std::string, size_t>> name_files;
  UserFormat format = UserFormat::kUserDat;

  // Writes the open section to files and returns to the start values, so nothing gathered for one
  // file reaches the next. With no section open it adds nothing, so a second call in a row does no
  // harm.
  void finish() {
    switch (section) {
      case Section::kUsers: {
        files.push_back(
            {path, format == UserFormat::kUserTab ? user_tab_file(users) : user_file(users)});
        std::vector<std::string> names;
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
    section = Section::kNone;
    users.clear();
    nodes.clear();
    xtrn = Xtrn();
    text.clear();
    name_files.clear();
    format = UserFormat::kUserDat;
  }

  void start(Section s, const std::string& p) {
    // The old section has to be closed before section and path change, as finish() writes it under
    // the old path.
    finish();
    section = s;
    path = p;
  }

  // Returns an empty text on success, else the reason.
  std::string statement(const std::string& keyword, const std::string& rest) {
    std::string value;
    if (keyword == "dir") {
      finish();
      files.push_back({rest, "", true});
      return "";
    }
    if (keyword == "userfile") return start(Section::kUsers, rest), "";
    if (keyword == "nodefile") return start(Section::kNodes, rest), "";
    if (keyword == "xtrnfile") return start(Section::kXtrn, rest), "";
    if (keyword == "textfile") return start(Section::kText, rest), "";
    if (keyword == "namefile") {
      if (section != Section::kUsers) return "namefile outside a user file";
      std::string p, w;
      split_statement(rest, p, w);
      unsigned long width = 0;
      if (!parse_number(w, width) || width == 0 || width > 80) return "bad name width";
      name_files.emplace_back(p, width);
      return "";
    }
    if (keyword == "format") {
      // The format is fixed before the first user, because field statements are checked against it
      // as they are read and finish() writes all users in one format.
      if (section != Section::kUsers || !users.empty()) return "format outside a user file's start";
      if (rest == "USER.DAT") {
        format = UserFormat::kUserDat;
      } else if (rest == "user.tab") {
        format = UserFormat::kUserTab;
      } else {
        return "unknown format " + rest;
      }
      return "";
    }
    if (keyword == "field" || keyword == "fields") {
      if (section != Section::kUsers || users.empty()) return keyword + " outside a user record";
      if (format != UserFormat::kUserTab) return keyword + " outside a user.tab file";
      std::string number, text;
      split_statement(rest, number, text);
      unsigned long n = 0;
      if (!parse_number(number, n) || n > USER_TAB_FIELD_COUNT) return "bad field number";
      if (keyword == "fields") {
        users.back().field_count = n;
        return "";
      }
      // fields gives a count, which may equal the limit; field gives an index from 0, which must
      // stay below it.
      if (n == USER_TAB_FIELD_COUNT) return "bad field number";
      if (!unescape(text, value)) return "bad escape";
      users.back().numbered.emplace_back(n, value);
      return "";
    }
    if (keyword == "user") {
      if (section != Section::kUsers) return "user outside a user file";
      users.emplace_back();
      // Without this the flags of a user with no flags statement would be ETX in USER.DAT, not
      // digits.
      users.back().set("flags", "00000000");
      return "";
    }
    if (find_field(keyword) || keyword == "raw" || keyword == "length") {
      if (section != Section::kUsers || users.empty()) return keyword + " outside a user record";
      if (keyword == "length") {
        unsigned long n = 0;
        // The shift binds before the comparison, so the limit is 1048576 bytes. A length of 0 is
        // taken, but the record writers read it as the standard length.
        if (!parse_number(rest, n) || n > 1 << 20) return "bad length";
        users.back().length = n;
        return "";
      }
      if (keyword == "raw") {
        std::string off, bytes;
        split_statement(rest, off, bytes);
        unsigned long offset = 0;
        if (!parse_number(off, offset) || offset > 1 << 20) return "bad raw offset";
        if (!unescape(bytes, value)) return "bad escape";
        users.back().raw.emplace_back(offset, value);
        return "";
      }
      if (!unescape(rest, value)) return "bad escape";
      users.back().set(keyword, value);
      return "";
    }
    if (keyword == "node") {
      if (section != Section::kNodes) return "node outside a node file";
      Node n;
      std::istringstream in(rest);
      std::string item;
      while (in >> item) {
        size_t eq = item.find('=');
        if (eq == std::string::npos) return "node item without =: " + item;
        std::string k = item.substr(0, eq), v = item.substr(eq + 1);
        unsigned long num = 0;
        if (k == "spare") {
          // Two digits make one byte: 01020304 fills spare with 1, 2, 3 and 4. The 0x in front
          // makes parse_number read the text as hexadecimal.
          if (v.size() != 8 || !parse_number("0x" + v, num)) return "spare needs 8 hex digits";
          for (int i = 0; i < 4; ++i)
            n.spare[i] =
                static_cast<uint8_t>(std::strtoul(v.substr(2 * i, 2).c_str(), nullptr, 16));
          continue;
        }
        if (!parse_number(v, num) || num > 0xFFFF) return "bad number in " + item;
        if (k == "state")
          n.state = static_cast<uint8_t>(num);
        else if (k == "errors")
          n.error_count = static_cast<uint8_t>(num);
        else if (k == "activity")
          n.activity = static_cast<uint8_t>(num);
        else if (k == "user")
          n.user_number = static_cast<uint16_t>(num);
        else if (k == "rate")
          n.connect_rate = static_cast<uint16_t>(num);
        else if (k == "flags")
          n.node_flags = static_cast<uint16_t>(num);
        else if (k == "arg")
          n.activity_arg = static_cast<uint16_t>(num);
        else
          return "unknown node key " + k;
      }
      nodes.push_back(n);
      return "";
    }
    if (keyword == "set" || keyword == "program" || keyword == "xtrn_lines" ||
        keyword == "xtrn_line_end") {
      if (section != Section::kXtrn) return keyword + " outside a drop file";
      if (keyword == "set") {
        std::string k, v;
        split_statement(rest, k, v);
        if (!unescape(v, value)) return "bad escape";
        if (!xtrn.set(k, value)) return "unknown drop file key " + k;
        return "";
      }
      if (!unescape(rest, value)) return "bad escape";
      if (keyword == "program") xtrn.programs.push_back(value);
      if (keyword == "xtrn_line_end") xtrn.line_end = value;
      if (keyword == "xtrn_lines") {
        unsigned long n = 0;
        if (!parse_number(rest, n)) return "bad line count";
        xtrn.line_limit = n;
      }
      return "";
    }
    if (keyword == "line" || keyword == "bytes") {
      if (section != Section::kText) return keyword + " outside a text file";
      if (!unescape(rest, value)) return "bad escape";
      text += value;
      if (keyword == "line") text += "\r\n";
      return "";
    }
    return "unknown keyword " + keyword;
  }
};

}  // namespace

// Feeds the lines to a Parser one at a time and stops at the first that fails, with its number and
// the reason in error. files then still holds the entries finished before that line.
bool parse_description(const std::string& text, std::vector<OutputFile>& files,
                       std::string& error) {
  Parser parser(files);
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string keyword, rest;
    split_statement(line, keyword, rest);
    bool is_file = keyword == "dir" || keyword == "userfile" || keyword == "nodefile" ||
                   keyword == "xtrnfile" || keyword == "textfile";
    if (is_file && rest.empty()) {
      error = "line " + std::to_string(number) + ": " + keyword + " needs a path";
      return false;
    }
    std::string reason = parser.statement(keyword, rest);
    if (!reason.empty()) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  // No statement follows the last section, so it is closed here; without this call its file would
  // be missing.
  parser.finish();
  return true;
}

namespace {

// splitmix64: a small, fast generator with a fixed sequence per seed.
struct Random {
  uint64_t state;
  uint64_t next() {
    // state moves on by an odd constant, so it takes 2^64 calls to come round again; the lines
    // below mix a copy and leave state alone.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

// The writers draw below(16) and below(8) for these two tables, so the sizes have to match. They
// make 128 names, so a larger file must repeat some.
const char* const FIRST_NAMES[] = {"Al",  "Bob",  "Carol", "Dave", "Eve",  "Frank", "Gina", "Hank",
                                   "Ivy", "Jack", "Kim",   "Lou",  "Mona", "Ned",   "Olga", "Pete"};
const char* const LAST_NAMES[] = {"",       " Smith",   " Jones",     " Baker",
                                  " Young", " Vostrel", " the Great", " Wanderer"};

// Writes `text` at `offset` and fills the rest of the field with ETX.
void put_field(char* record, const UserField& f, const char* text) {
  size_t n = std::min(std::strlen(text), f.width);
  std::memcpy(record + f.offset, text, n);
  // The block is used again for later records, so the tail has to be wiped: a 7 written over an
  // old 199 would read as 799.
  std::memset(record + f.offset + n, ETX, f.width - n);
}

// A random user's level: 0 to 99, or one of `levels`.
unsigned random_level(Random& random, const std::vector<unsigned>& levels) {
  if (levels.empty()) return random.below(100);
  return levels[random.below(static_cast<unsigned>(levels.size()))];
}

// The users of write_random_users in user.tab records.
bool write_random_tab_users(const std::string& path, uint64_t count, uint64_t seed,
                            const std::vector<unsigned>& levels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  Random random{seed};
  bool ok = true;
  std::string block;
  char text[32];
  static const char* const KEYS[] = {"logons",  "minutes",   "posts",
                                     "uploads", "downloads", "credits"};
  for (uint64_t number = 1; ok && number <= count; ++number) {
    // Both writers draw the name, six counters, level and flags in that order; a draw added to one
    // has to be added to the other to keep their users alike.
    User u;
    std::snprintf(text, sizeof text, "%s%s", FIRST_NAMES[random.below(16)],
                  LAST_NAMES[random.below(8)]);
    u.set("name", text);
    for (size_t c = 1; c <= 6; ++c) {  // drawn in the order of write_random_users
      std::snprintf(text, sizeof text, "%u", random.below(c == 4 || c == 5 ? 100000 : 200));
      u.set(KEYS[c - 1], text);
    }
    std::snprintf(text, sizeof text, "%u", random_level(random, levels));
    u.set("level", text);
    unsigned r = random.below(20);
    // Each of the two flags falls to one user in twenty on average, so about one in ten is a
    // record that the ranking passes over.
    u.set("flags", r == 0 ? "1" : r == 1 ? "40" : "0");
    std::string record;
    user_tab_record(u, number, record);
    block += record;
    if (block.size() >= (1u << 20) || number == count) {
      ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
      block.clear();
    }
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool write_random_users(const std::string& path, uint64_t count, uint64_t seed, UserFormat format,
                        const std::vector<unsigned>& levels) {
  if (format == UserFormat::kUserTab) return write_random_tab_users(path, count, seed, levels);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  constexpr size_t BLOCK_RECORDS = 4096;
  // put_field writes inside the fields alone, so the bytes between them keep this ETX from block
  // to block.
  std::string block(BLOCK_RECORDS * USER_RECORD_LENGTH, ETX);
  const std::vector<UserField>& fields = user_fields();
  Random random{seed};
  bool ok = true;
  uint64_t written = 0;
  char text[32];
  while (ok && written < count) {
    // The last block may be short: 5000 users go out as 4096 and then 904.
    size_t in_block = static_cast<size_t>(std::min<uint64_t>(BLOCK_RECORDS, count - written));
    for (size_t i = 0; i < in_block; ++i) {
      char* record = block.data() + i * USER_RECORD_LENGTH;
      std::snprintf(text, sizeof text, "%s%s", FIRST_NAMES[random.below(16)],
                    LAST_NAMES[random.below(8)]);
      put_field(record, fields[0], text);
      for (size_t c = 1; c <= 6; ++c) {  // the six counters, small ranges for ties
        std::snprintf(text, sizeof text, "%u", random.below(c == 4 || c == 5 ? 100000 : 200));
        put_field(record, fields[c], text);
      }
      std::snprintf(text, sizeof text, "%u", random_level(random, levels));
      put_field(record, fields[7], text);
      unsigned r = random.below(20);
      put_field(record, fields[8], r == 0 ? "00000001" : r == 1 ? "00000040" : "00000000");
    }
    ok = std::fwrite(block.data(), 1, in_block * USER_RECORD_LENGTH, f) ==
         in_block * USER_RECORD_LENGTH;
    written += in_block;
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace board
