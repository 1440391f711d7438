#pragma once
// Windows-1251, the report's code page, without any converter of the platform: the Linux
// program writes reports with it and the reader decodes them on every OS the same way.
#include <string>
#include <string_view>

#include "base/text.h"

namespace kadmar {

// The character of one byte; U+FFFD for 0x98, the one byte the code page leaves undefined.
char16_t cp1251_char(unsigned char byte);

// Appends the UTF-8 of `bytes`, decoded from Windows-1251.
void append_cp1251_as_utf8(std::string& out, std::string_view bytes);

// The bytes of `text` in Windows-1251; "?" for a character the code page lacks, as Windows writes.
std::string cp1251_bytes(TextView text);

}  // namespace kadmar
