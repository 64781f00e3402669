// The encoders of a board's binary files: a user record of USER.DAT or of
// user.tab and the user file of either, the name index USER/NAME.DAT, the
// node file NODE.DAB and the drop file XTRN.DAT.
#ifndef VOSTREL_TOOLS_BOARD_RECORDS_H_
#define VOSTREL_TOOLS_BOARD_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace board {

constexpr size_t USER_RECORD_LENGTH = 834;
constexpr size_t USER_TAB_RECORD_LENGTH = 1000;
constexpr size_t USER_TAB_FIELD_COUNT = 68;  // as the 3.21 release writes
constexpr size_t NODE_RECORD_LENGTH = 15;
constexpr char ETX = '\x03';

// One field of the user record: its offset and the width this tool fills.
struct UserField {
  const char* key;
  size_t offset;
  size_t width;
};
// name, logons, minutes, posts, uploads, downloads, credits, level, flags.
const std::vector<UserField>& user_fields();

struct User {
  // Field key -> text; keys of user_fields(). Missing fields stay ETX.
  std::vector<std::pair<std::string, std::string>> fields;
  // Bytes written as they are at an offset, after the fields.
  std::vector<std::pair<size_t, std::string>> raw;
  size_t length = 0;  // 0: the whole record of the file's format
  // user.tab only: fields set by number, and how many fields are written.
  std::vector<std::pair<size_t, std::string>> numbered;
  size_t field_count = USER_TAB_FIELD_COUNT;

  User& set(const std::string& key, const std::string& value);
  std::string get(const std::string& key) const;
};

// A user with the common fields set; the flags are 00000000.
User make_user(const std::string& name, const std::string& level, const std::string& posts = "0");

// The bytes of one record; false for an unknown field key.
bool user_record(const User& user, std::string& out);
std::string user_file(const std::vector<User>& users);

// The user.tab record of user `number` (from 1); false for an unknown key.
bool user_tab_record(const User& user, uint64_t number, std::string& out);
std::string user_tab_file(const std::vector<User>& users);
// The user.tab field number of a field key, or -1.
int user_tab_field(const std::string& key);

enum class UserFormat { kUserDat, kUserTab };

// Names padded with ETX to `width`, each followed by CR LF.
std::string name_index(const std::vector<std::string>& names, size_t width);

struct Node {
  uint8_t state = 0;
  uint8_t error_count = 0;
  uint8_t activity = 0;
  uint16_t user_number = 0;
  uint16_t connect_rate = 0;
  uint16_t node_flags = 0;
  uint16_t activity_arg = 0;
  uint8_t spare[4] = {0, 0, 0, 0};
};
std::string node_record(const Node& node);
std::string node_file(const std::vector<Node>& nodes);

// The drop file's lines by name, in file order. Program names go between
// `program_count` and `text26_1`; `program_count` defaults to their number.
class Xtrn {
 public:
  Xtrn();
  // False for an unknown key.
  bool set(const std::string& key, const std::string& value);
  std::string get(const std::string& key) const;
  std::vector<std::string> programs;
  size_t line_limit = 0;  // 0: every line
  std::string line_end = "\r\n";
  std::string text() const;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};
// The keys of the drop file's lines in order, and their defaults.
const std::vector<std::pair<const char*, const char*>>& xtrn_keys();

}  // namespace board

#endif  // VOSTREL_TOOLS_BOARD_RECORDS_H_
