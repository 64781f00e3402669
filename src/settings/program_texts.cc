/*
 * Defines the fixed texts as constants; the included header's extern declarations give them
 * external linkage, which const objects would otherwise lack.
 */
#include "settings/program_texts.h"

const char* const version_major = "2";
const char* const version_minor = "0";
const char* const version_revision = "0";
const char* const version_suffix = "";
const char* const door_version = "2.24";

// The literal breaks between \x01 and a following b because a hex escape takes every hex digit
// after it: "\x01b" would become the single byte 1Bh.
const char* const usage_text =
    "\n"
    "\x01h\x01wUsage:\n"
    "\x01wVostrel [/options] <path>USER.DAT <outfile> SL\n"
    "\x01h\x01"
    "bOptions:\n"
    "\x01w/P = Vostrel Posters\n"
    "/D = Vostrel Downloaders\n"
    "/U = Vostrel Uploaders\n"
    "/C = Vostrel Users By Logons\n"
    "/$ = Vostrel Users with the Most Credits\n"
    "/M = Vostrel Users by Amount of Minutes Online\n"
    "/R = Random Generation of Bulletins\n"
    "/S = Sequential Generation of Bulletins\n"
    "SL = Security Level to Skip\n"
    "\x01h\x01"
    "bExample:\n"
    "\x01wVOSTREL /p c:\\sbbs\\data\\user\\user.dat c:\\sbbs\\text\\bullet1 89\n"
    "\n"
    "\x01h\x01yNOTE: \x01wthe ANS & ASC Extenstions are added Automatically\n"
    "\x01n";
