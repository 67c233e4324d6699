/*
 * Converts between UTF-8 and Latin-1 around one strict decoder, DecodeAt, which IsUtf8 and
 * Latin1FromUtf8 step through character by character; on a bad byte it advances one byte, so
 * decoding picks up again at the next.
 */
#include "common/text_encoding.h"

#include <cstdint>

namespace glacien {

namespace {

// Decodes the character at `at`; nothing (-1) for a byte that does not begin a well-formed one.
// `length` is how many bytes it took, 1 for a bad byte.
int32_t DecodeAt(std::string_view text, size_t at, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  length = 1;
  if (lead < 0x80) return lead;
  size_t count = 0;
  int32_t code = 0;
  int32_t least = 0;
  // Leads C0, C1 and F5 to FF are rejected outright: C0 and C1 only begin overlong forms, and F5
  // up would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3, code = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  // The last continuation byte sits at at + count, which must be inside the text: a lone C3 at the
  // end fails.
  if (at + count >= text.size()) return -1;
  for (size_t i = 1; i <= count; ++i) {
    const uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) return -1;
    code = (code << 6) | (next & 0x3F);
  }
  // Example: E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to the
  // surrogate D800.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  length = count + 1;
  return code;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (size_t at = 0, length = 0; at < text.size(); at += length) {
    if (DecodeAt(text, at, length) < 0) return false;
  }
  return true;
}

std::string Utf8FromLatin1(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char ch : latin1) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte < 0x80) {
      out += ch;
    } else {
      // Example: é (0xE9) becomes C3 A9.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string Utf8FromStored(std::string_view text) {
  return IsUtf8(text) ? std::string(text) : Utf8FromLatin1(text);
}

std::string Latin1FromUtf8(std::string_view utf8, char unmappable) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0, length = 0; at < utf8.size(); at += length) {
    const int32_t code = DecodeAt(utf8, at, length);
    out += code >= 0 && code <= 0xFF ? static_cast<char>(code) : unmappable;
  }
  return out;
}

}  // namespace glacien
