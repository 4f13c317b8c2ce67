#ifndef EXTENSION_STRINGS_ENCODING_VALIDATION_H_
#define EXTENSION_STRINGS_ENCODING_VALIDATION_H_

#include <string>

#include "zorvane_export.h"

namespace nbase {

// Byte-stream checks for the character sets the SDK meets. An empty input is
// valid; a sequence cut off by the end makes the input invalid; nothing
// beyond length bytes is read.

// Sequence length by lead byte: 1 for 0x00-0x7F, 2 for 0xC0-0xDF, 3 for
// 0xE0-0xEF, 4 for 0xF0-0xF7, 0 for the rest.
ZORVANE_EXPORT void UTF8CreateLengthTable(unsigned table[256]);
// Every lead byte must have a non-zero table entry and be followed by its
// continuation bytes, each in 0x80-0xBF.
ZORVANE_EXPORT bool ValidateUTF8Stream(const void* data, unsigned length);
// Well-formed UTF-8: shortest forms only, no surrogate halves, nothing above
// U+10FFFF. Exactly such text comes back byte for byte from being written as
// a JSON string and read again; a JSON writer replaces anything else.
ZORVANE_EXPORT bool IsWellFormedUTF8(const std::string& text);
// Leads 0xA1-0xE7, trail bytes 0xA1-0xFE.
ZORVANE_EXPORT bool ValidateGB2312Stream(const void* data, unsigned length);
// Leads 0x81-0xFE, trail bytes 0x40-0xFE.
ZORVANE_EXPORT bool ValidateGBKStream(const void* data, unsigned length);
// Leads 0xA1-0xF9, trail bytes 0x40-0x7E or 0xA1-0xFE.
ZORVANE_EXPORT bool ValidateBIG5Stream(const void* data, unsigned length);

}  // namespace nbase

#endif  // EXTENSION_STRINGS_ENCODING_VALIDATION_H_
