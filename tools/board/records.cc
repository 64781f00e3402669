/*
 * Builds the bytes of the board's files in memory: user records in two formats, the name index,
 * node records and the drop file. Both user formats start from a full set of defaults, lay the
 * User's named fields over it and end in finish_record, which applies raw bytes and then the
 * length, so these win over what came before. Keys are looked up in tables, and a new user field
 * needs an entry in both user_fields and user_tab_field, or one of the two formats fails on it.
 */
#include "board/records.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace board {

// Each entry is a key, an offset and a width in bytes. Fields may touch but not overlap: logons at
// 388 is 10 wide and ends where minutes starts, at 398. Bytes outside these fields stay ETX unless
// raw bytes cover them.
const std::vector<UserField>& user_fields() {
  static const std::vector<UserField> fields = {
      {"name", 0, 25},      {"logons", 388, 10},  {"minutes", 398, 20},
      {"posts", 418, 27},   {"uploads", 445, 15}, {"downloads", 460, 15},
      {"credits", 475, 22}, {"level", 497, 2},    {"flags", 538, 8},
  };
  return fields;
}

namespace {

// The result points into the static table, so it stays valid; nullptr means an unknown key.
const UserField* find_field(const std::string& key) {
  for (const UserField& f : user_fields())
    if (key == f.key) return &f;
  return nullptr;
}

// Lays the user's raw bytes over the record, growing it with `fill` where
// they run past its end, then cuts or pads it to the user's length.
void finish_record(const User& user, size_t default_length, char fill, std::string& record) {
  for (const auto& [offset, bytes] : user.raw) {
    // Growing first is needed because replace throws when the offset lies past the end.
    if (offset + bytes.size() > record.size()) record.resize(offset + bytes.size(), fill);
    record.replace(offset, bytes.size(), bytes);
  }
  // Length 0 stands for the default. The cut comes after the raw bytes, so two bytes at offset 840
  // of an 834-byte record are lost again unless the length is at least 842.
  record.resize(user.length ? user.length : default_length, fill);
}

}  // namespace

// Holds one entry per key: setting it again replaces the value in place. Any key is accepted here;
// an unknown one makes user_record and user_tab_record return false later.
User& User::set(const std::string& key, const std::string& value) {
  for (auto& [k, v] : fields)
    if (k == key) {
      v = value;
      return *this;
    }
  fields.emplace_back(key, value);
  return *this;
}

// An unset key and an empty value both give "".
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
    // Removes as many bytes as it inserts, at most the field's width, so the offsets behind it
    // stay put: level 100 is written as 10. After a shorter value the ETX bytes already there
    // remain.
    record.replace(f->offset, std::min(value.size(), f->width), value, 0, f->width);
  }
  finish_record(user, USER_RECORD_LENGTH, ETX, record);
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
  // Fields not assigned below stay "0".
  std::vector<std::string> f(USER_TAB_FIELD_COUNT, "0");
  f[0] = std::to_string(number);
  f[1] = alias;
  f[2] = alias;               // real name
  f[3] = alias.substr(0, 8);  // handle
  f[4] = "";
  // The last part runs from 1 to 250: user 249 gets 250 and user 250 gets 1.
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
  // 16 hex digits are the most that fit in 64 bits; strtoull would clamp a larger value, so longer
  // texts are kept as they are.
  if (text.empty() || text.size() > 16 ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return text;
  char out[24];
  std::snprintf(out, sizeof out, "%llx", std::strtoull(text.c_str(), nullptr, 16));
  return out;
}

// Writes at most `count` fields, fewer if the list is shorter. The LF is added after the cut and
// the fill, so it is the last byte of the record however long the fields are.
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
  // The name also fills the real name and handle defaults, fields 2 and 3. Named fields go over
  // the defaults and numbered ones over both, so the order of these steps decides which value
  // wins.
  std::vector<std::string> fields = default_tab_fields(number, user.get("name"));
  for (const auto& [key, value] : user.fields) {
    int n = user_tab_field(key);
    if (n < 0) return false;
    fields[static_cast<size_t>(n)] = key == "flags" ? tab_flags(value) : value;
  }
  for (const auto& [n, value] : user.numbered) {
    // A number past the end adds empty fields in between; whether they are written still depends
    // on field_count.
    if (n >= fields.size()) fields.resize(n + 1);
    fields[n] = value;
  }
  std::string record = tab_line(fields, user.field_count);
  finish_record(user, USER_TAB_RECORD_LENGTH, '\t', record);
  out = std::move(record);
  return true;
}

std::string user_tab_file(const std::vector<User>& users) {
  std::string out;
  uint64_t number = 0;
  for (const User& u : users) {
    std::string record;
    // The number goes up even for a user whose record fails, so the records after it keep their
    // position in `users`.
    if (user_tab_record(u, ++number, record)) out += record;
  }
  return out;
}

// Each entry takes width + 2 bytes, so entry i starts at i * (width + 2); a longer name is cut to
// keep that step.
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
  // Low byte first, whatever the host's byte order: 300 (012Ch) becomes 2C 01.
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

// Unlike User::set, this refuses an unknown key and adds nothing, so the number and order of lines
// stay fixed.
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
      // A count set by hand is written as it is, even if it differs from the number of programs
      // that follow.
      lines.push_back(v.empty() ? std::to_string(programs.size()) : v);
      for (const std::string& p : programs) lines.push_back(p);
    } else {
      lines.push_back(v);
    }
  }
  // 0 means no limit. The limit counts program lines too: with two programs, 33 keeps the count
  // and the first program.
  if (line_limit && line_limit < lines.size()) lines.resize(line_limit);
  std::string out;
  for (const std::string& l : lines) out += l + line_end;
  return out;
}

}  // namespace board
