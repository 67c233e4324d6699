#include "common/text_encoding.h"

#include <gtest/gtest.h>

namespace glacien {
namespace {

// What older versions stored is Latin-1; anything that is not well-formed UTF-8 is read so.
TEST(TextEncoding, StoredTextIsUtf8WhenWellFormedAndLatin1Otherwise) {
  const struct {
    std::string stored, utf8;
  } cases[] = {
      {"plain", "plain"},
      {"K\u00FChler 5\u00B0C \u20AC \U0001F600", "K\u00FChler 5\u00B0C \u20AC \U0001F600"},
      {"5\xB0"
       "C",
       "5\u00B0C"},
      {"K\xFChler", "K\u00FChler"},
      {"\xC2", "\u00C2"},                                // cut after the lead byte
      {"\xC0\xB0", "\u00C0\u00B0"},                      // an overlong form
      {"\xED\xA0\x80", "\u00ED\u00A0\u0080"},            // a surrogate
      {"\xF4\x90\x80\x80", "\u00F4\u0090\u0080\u0080"},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromStored(c.stored), c.utf8) << c.stored;
    EXPECT_TRUE(IsUtf8(Utf8FromStored(c.stored)));
  }
}

TEST(TextEncoding, Latin1RoundTripsThroughUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Latin1FromUtf8(Utf8FromLatin1(all)), all);
}

}  // namespace
}  // namespace glacien
