// For the tests and fuzz targets: every field of a USER.DAT record decoded at
// once, the plain reading of the file that the ranking's own field decoders
// are checked against.
#ifndef VOSTREL_TESTS_SUPPORT_WHOLE_USER_RECORD_H_
#define VOSTREL_TESTS_SUPPORT_WHOLE_USER_RECORD_H_

#include <cstdint>
#include <string>

#include "ranking/user_file_reader.h"
#include "ranking/user_record.h"

struct UserRecord {
  uint32_t user_number = 0;
  std::string name;
  int16_t security_level = 0;
  uint32_t status_flags = 0;
  std::string logons;
  std::string minutes_online;
  std::string posts;
  std::string upload_bytes;
  std::string download_bytes;
  std::string credits;
};

// The next record of the file as a UserRecord, or false at its end. A record
// that is passed over carries only its number and its flags.
bool read_user_record(UserFileReader& reader, UserRecord& record);

#endif  // VOSTREL_TESTS_SUPPORT_WHOLE_USER_RECORD_H_
