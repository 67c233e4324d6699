#pragma once

#include <string>
#include <string_view>

namespace glacien {

// The programs hold every text as UTF-8. These convert at the boundaries that need 8-bit text
// (the unit's display) and read what older versions stored in Latin-1.

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsUtf8(std::string_view text);

// Every byte as the Latin-1 character of that code.
std::string Utf8FromLatin1(std::string_view latin1);

// A text from a store or file that older versions wrote in Latin-1: well-formed UTF-8 is taken
// as it is, anything else as Latin-1. A Latin-1 text with a letter beyond ASCII is almost never
// well-formed UTF-8, so the guess goes wrong only for made-up byte pairs such as "Ã©".
std::string Utf8FromStored(std::string_view text);

// Each character as its Latin-1 byte; a character beyond U+00FF, and a byte that is not part
// of well-formed UTF-8, becomes `unmappable`.
std::string Latin1FromUtf8(std::string_view utf8, char unmappable = '?');

}  // namespace glacien
