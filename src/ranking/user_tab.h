// user.tab: the user file of boards from version 3.20 on. Fixed records of
// 1000 bytes, no header; user n is the record at (n - 1) x 1000. A record is
// one line of text fields, each followed by one TAB (the last one too), TAB
// padding up to byte 998 and LF at byte 999. A NUL ends the record's data.
// Fields missing at the end read as empty; fields past those listed here
// are not looked at. Numbers are plain decimal; the text is CP437.
//
//   field  meaning           encoding
//   0      user number       decimal, the record's own number
//   1      alias             at most 25 characters are shown
//   16     misc bits         lower-case hexadecimal; 01h deleted, 40h inactive
//   32     logons            decimal
//   34     minutes online    decimal
//   37     posts             decimal
//   38     e-mails sent      decimal
//   39     feedback sent     decimal
//   42     bytes uploaded    decimal, unsigned 64-bit
//   43     files uploaded    decimal
//   44     bytes downloaded  decimal, unsigned 64-bit
//   45     files downloaded  decimal
//   49     security level    decimal, 0 to 255
//   50-53  flag sets 1 to 4  26 characters: letter 'A'+k at k when flag k is set
//   56     credits           decimal, unsigned 64-bit
//
// A record whose byte 999 is not LF or whose field 0 is not its number is
// damaged or being rewritten by the board at that moment. The board writes a
// record in one 1000-byte write under an exclusive fcntl lock on exactly its
// bytes, so such a record is read again under a shared lock on them.
//
// The file is told from USER.DAT by its content: LF at offset 999 and a
// first record beginning with "1" and a TAB. USER.DAT has ETX there.
#ifndef VOSTREL_RANKING_USER_TAB_H_
#define VOSTREL_RANKING_USER_TAB_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ranking/counter_value.h"

constexpr size_t USER_TAB_RECORD_LENGTH = 1000;
constexpr size_t USER_TAB_LINE_END = 999;  // offset of the record's LF

constexpr size_t USER_TAB_NUMBER_FIELD = 0;
constexpr size_t USER_TAB_ALIAS_FIELD = 1;
constexpr size_t USER_TAB_MISC_FIELD = 16;
constexpr size_t USER_TAB_LOGONS_FIELD = 32;
constexpr size_t USER_TAB_MINUTES_FIELD = 34;
constexpr size_t USER_TAB_POSTS_FIELD = 37;
constexpr size_t USER_TAB_EMAILS_FIELD = 38;
constexpr size_t USER_TAB_FEEDBACK_FIELD = 39;
constexpr size_t USER_TAB_UPLOAD_BYTES_FIELD = 42;
constexpr size_t USER_TAB_FILES_UPLOADED_FIELD = 43;
constexpr size_t USER_TAB_DOWNLOAD_BYTES_FIELD = 44;
constexpr size_t USER_TAB_FILES_DOWNLOADED_FIELD = 45;
constexpr size_t USER_TAB_LEVEL_FIELD = 49;
constexpr size_t USER_TAB_FLAGS1_FIELD = 50;  // 51 to 53 are flag sets 2 to 4
constexpr size_t USER_TAB_CREDITS_FIELD = 56;
// Fields 0 to the credits: all that a scan splits.
constexpr size_t USER_TAB_FIELDS_READ = USER_TAB_CREDITS_FIELD + 1;

// True when the first bytes of a file (`length` of them) show a user.tab.
// A file too short to tell is not one.
bool is_user_tab_file(const char* head, size_t length);

// The first USER_TAB_FIELDS_READ fields of a record, as views into it.
struct UserTabFields {
  std::string_view field[USER_TAB_FIELDS_READ];
};

// Fields as bits of a mask: bit n for field n.
constexpr uint64_t user_tab_field_bit(size_t field) { return uint64_t{1} << field; }
constexpr uint64_t USER_TAB_EVERY_FIELD = (uint64_t{1} << USER_TAB_FIELDS_READ) - 1;
// The fields that every scan reads: the number, the alias, the misc bits
// and the level.
constexpr uint64_t USER_TAB_SCAN_FIELDS =
    user_tab_field_bit(USER_TAB_NUMBER_FIELD) | user_tab_field_bit(USER_TAB_ALIAS_FIELD) |
    user_tab_field_bit(USER_TAB_MISC_FIELD) | user_tab_field_bit(USER_TAB_LEVEL_FIELD);

// Splits the 999 bytes before the record's LF place on every TAB, up to the
// first NUL, and sets the fields of `wanted`; fields that the data does not
// reach are empty. Fields not wanted are left unset (a scan needs five).
// The split is done by the quickest kernel that the processor runs
// (user_tab_split.h).
void split_user_tab_record(const char* record, UserTabFields& fields,
                           uint64_t wanted = USER_TAB_EVERY_FIELD);

// False for a damaged record, or one caught while the board rewrote it.
bool user_tab_record_sound(const char* record, const UserTabFields& fields, uint32_t user_number);

// The field decoders. The name and the counter texts are cleaned as those of
// USER.DAT are (trailing bytes of code 20h and below removed) after the same
// cut: 25 characters of a name, USER_COUNTER_MAX of a counter.
bool user_tab_passed_over(const UserTabFields& fields);
// The level's decimal value held within the range of a level,
// so that a level beyond it is still a high one.
int16_t user_tab_security_level(const UserTabFields& fields);
std::string_view user_tab_name_text(const UserTabFields& fields);
std::string_view user_tab_counter_text(const UserTabFields& fields, size_t field);
CounterValue user_tab_counter_value(const UserTabFields& fields, size_t field);

#endif  // VOSTREL_RANKING_USER_TAB_H_
