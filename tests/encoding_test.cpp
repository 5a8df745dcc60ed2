#include "facts/encoding.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cp1251.hpp"
#include "reference.hpp"

namespace a_sort {
namespace {

using namespace std::string_literals;
using testing::cp1251;

const char* name(Encoding e) { return e == Encoding::utf8 ? "UTF-8" : "Windows-1251"; }

TEST(DetectEncoding, TellsTheEncodingOfAnInput) {
  struct Case {
    const char* what;
    std::string input;
    Encoding expected;
  };
  const std::string ascii_head(100000, 'a');
  const Case cases[] = {
      {"nothing", "", Encoding::windows_1251},
      {"ASCII only", "abc\n-\r\n", Encoding::windows_1251},
      {"Russian in UTF-8", "жаба\nёлка\n", Encoding::utf8},
      {"Russian in Windows-1251", cp1251("жаба\nёлка\n"), Encoding::windows_1251},
      {"the byte order mark alone", "\xEF\xBB\xBF", Encoding::utf8},
      {"the byte order mark before Windows-1251", "\xEF\xBB\xBF" + cp1251("жаба"), Encoding::utf8},
      {"Windows-1251 after much ASCII", ascii_head + cp1251("\nжаба\n"), Encoding::windows_1251},
      {"UTF-8 after much ASCII", ascii_head + "\nжаба\n", Encoding::utf8},
      {"decomposed letters",
       "е\xCC\x88ж и\xCC\x86"
       "од\n",
       Encoding::utf8},
      {"other scripts and signs", "€ 𝄞 ґ – …\n", Encoding::utf8},
      // Windows-1251 that happens to hold a well-formed pair (Сё is D1 B8) and then more.
      {"a well-formed pair, then Windows-1251", cp1251("Сё\nжаба\n"), Encoding::windows_1251},
      {"a word with a well-formed pair", cp1251("Сёла"), Encoding::windows_1251},
      {"a last character cut off", "жаба\n\xD0", Encoding::utf8},
      {"a character cut off before more text",
       "\xD0"
       "a",
       Encoding::windows_1251},
      {"an overlong form", "\xC0\xAF", Encoding::windows_1251},
      {"an overlong three-byte form", "\xE0\x80\xAF", Encoding::windows_1251},
      {"a surrogate", "\xED\xA0\x80", Encoding::windows_1251},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Encoding::windows_1251},
      {"a lone continuation byte", "a\x80", Encoding::windows_1251},
      {"0xFE", "\xFE", Encoding::windows_1251},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(name(detect_encoding(c.input)), name(c.expected)) << c.what;
    EXPECT_EQ(testing::reference_is_utf8(c.input), c.expected == Encoding::utf8) << c.what;
  }
}

TEST(DetectEncoding, ReadsAWindowPastTheFirstByteAboveAscii) {
  // UTF-8 text, then an ill-formed byte just inside the window or just past it; the window
  // starts at the first byte above 0x7F, however much ASCII comes first.
  for (const std::size_t ascii : {0u, 5u, 70000u}) {
    const std::string head(ascii, 'a');
    for (std::size_t offset = encoding_window - 3; offset <= encoding_window + 2; ++offset) {
      // `offset` bytes from the first byte above 0x7F to the ill-formed one: two-byte
      // letters, and an ASCII byte where the count is odd.
      std::string text = head;
      std::size_t run = 0;
      while (run + 2 <= offset) {
        text += "я";
        run += 2;
      }
      if (run < offset) text += 'b';
      const std::string input = text + "\xFF" + "abc";
      const Encoding expected = offset < encoding_window ? Encoding::windows_1251 : Encoding::utf8;
      EXPECT_STREQ(name(detect_encoding(input)), name(expected)) << ascii << ' ' << offset;
      EXPECT_EQ(testing::reference_is_utf8(input), expected == Encoding::utf8) << offset;
    }
  }
  // A character that starts at the window's last byte is read whole, past the window.
  EXPECT_STREQ(name(detect_encoding("я" + std::string(encoding_window - 3, 'a') + "\xD0z")),
               name(Encoding::windows_1251));
  EXPECT_STREQ(name(detect_encoding("я" + std::string(encoding_window - 2, 'a') + "\xD0z")),
               name(Encoding::utf8));
}

TEST(DetectEncoding, AnyPrefixPastTheWindowTellsAsTheWholeInput) {
  // As a reader of blocks sees it: prefixes cut anywhere, inside characters too.
  const std::string utf8 = "жаба ёлка ∅€𝄞\n";
  std::string whole;
  while (whole.size() < encoding_window + 100) whole += utf8;
  for (std::size_t cut = encoding_window - 8; cut <= whole.size(); ++cut) {
    ASSERT_STREQ(name(detect_encoding(std::string_view(whole).substr(0, cut))),
                 name(Encoding::utf8))
        << cut;
  }
  // Every prefix of a word in UTF-8 is taken for UTF-8.
  const std::string word = "ёжи€𝄞";
  for (std::size_t cut = 1; cut <= word.size(); ++cut) {
    EXPECT_STREQ(name(detect_encoding(word.substr(0, cut))), name(Encoding::utf8)) << cut;
  }
}

}  // namespace
}  // namespace a_sort
