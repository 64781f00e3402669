// The program's fixed texts: its usage text and its version texts.
#ifndef VOSTREL_SETTINGS_PROGRAM_TEXTS_H_
#define VOSTREL_SETTINGS_PROGRAM_TEXTS_H_

extern const char* const usage_text;
extern const char* const version_major;
extern const char* const version_minor;
extern const char* const version_revision;
extern const char* const version_suffix;
extern const char* const door_version;

#endif  // VOSTREL_SETTINGS_PROGRAM_TEXTS_H_
