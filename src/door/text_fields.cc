/*
 * Cuts a text at its first tab, then strips trailing bytes up to 0x20; file_exists hands its path
 * to the host layer.
 */
#include <cstring>

#include "door/door.h"
#include "host/files.h"

void trim_text(std::string& text) {
  size_t tab = text.find('\t');
  if (tab != std::string::npos) text.erase(tab);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.pop_back();
}

void trim_text(char* text) {
  // The tab goes first, so blanks before it become trailing.
  if (char* tab = std::strchr(text, '\t')) *tab = '\0';
  size_t length = std::strlen(text);
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= 0x20) text[--length] = '\0';
}

bool file_exists(const std::string& path) { return host::is_plain_file(path); }
