#include "facts/encoding.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cp1251.hpp"
#include "facts/input_form.hpp"
#include "facts/line_encodings.hpp"
#include "facts/line_ends.hpp"
#include "facts/line_feeds.hpp"
#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "reference.hpp"

namespace a_sort {
namespace {

using namespace std::string_literals;
using testing::cp1251;

const char* name(Encoding e) { return e == Encoding::utf8 ? "UTF-8" : "Windows-1251"; }

// The program's decision and the model's, which must agree with `expected`.
void expect_encoding(const std::string& input, Encoding expected, const std::string& what) {
  EXPECT_STREQ(name(decide_form(input, true).encoding), name(expected)) << what;
  EXPECT_EQ(testing::reference_is_utf8(input), expected == Encoding::utf8) << what;
}

// A shipped test text, in UTF-8, one line an element.
std::vector<std::string> data_lines(const char* file) {
  std::ifstream in(std::string(A_SORT_TEST_DATA) + "/" + file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.empty()) ADD_FAILURE() << "no test data in " << file;
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t from = 0) {
  std::string s;
  for (std::size_t i = from; i < lines.size(); ++i) s += lines[i] + "\n";
  return s;
}

const std::string utf8_words = "жаба\nёлка\nавиабаза\nЕжевика\nкто-то\nсеверо запад\n";

TEST(DetectEncoding, WeighsTheEvidence) {
  struct Case {
    const char* what;
    std::string input;
    Encoding expected;
  };
  const std::string ascii_head(100000, 'a');
  const Case cases[] = {
      {"nothing", "", Encoding::windows_1251},
      {"ASCII only", "abc\n-\r\n", Encoding::windows_1251},
      {"Russian in UTF-8", utf8_words, Encoding::utf8},
      {"Russian in Windows-1251", cp1251(utf8_words), Encoding::windows_1251},
      {"the byte order mark alone", "\xEF\xBB\xBF", Encoding::utf8},
      {"the byte order mark before Windows-1251", "\xEF\xBB\xBF" + cp1251(utf8_words),
       Encoding::utf8},
      {"Windows-1251 after much ASCII", ascii_head + cp1251("\nжаба\n"), Encoding::windows_1251},
      {"UTF-8 after much ASCII", ascii_head + "\nжаба\n", Encoding::utf8},
      {"decomposed letters", "е\xCC\x88ж и\xCC\x86од\n", Encoding::utf8},
      {"other scripts and signs", "€ 𝄞 ґ – …\n", Encoding::utf8},
      // UTF-8 with stray bytes: a Latin-1 name, a cut character, a lone continuation byte.
      {"a Latin-1 line first", "caf\xE9\n" + utf8_words, Encoding::utf8},
      {"a stray byte in the middle", "жаба\n\xFF\n" + utf8_words, Encoding::utf8},
      {"a stray byte at the end", utf8_words + "\xE9", Encoding::utf8},
      {"a character cut short before the line end", "ж\xD0\nаба\n" + utf8_words, Encoding::utf8},
      {"a character cut off by the end", utf8_words + "\xD0", Encoding::utf8},
      // A character cut off by the end is ill-formed, as a decoder has it, and weighs so.
      {"as many well-formed as cut off", "\xD0\xB0\n\xCF", Encoding::windows_1251},
      {"one well-formed more than cut off", "\xD0\xB1\xD0\xB0\n\xCF", Encoding::utf8},
      {"a three-byte character cut off after two", "\xD0\xB0\n\xE2\x80", Encoding::windows_1251},
      {"Windows-1251 ending in a letter that could begin a character", cp1251("Сё\nП"),
       Encoding::windows_1251},
      {"a Windows-1251 line first", cp1251("ёлка\n") + utf8_words, Encoding::utf8},
      // Windows-1251 whose first letters happen to be well-formed UTF-8: an upper-case letter
      // followed by Ё, ё, «, », a dash or №; the text after them weighs more.
      {"upper case and Ё", cp1251("ЕЁ ") + cp1251(utf8_words), Encoding::windows_1251},
      {"upper case and ё", cp1251("Сё\n") + cp1251(utf8_words), Encoding::windows_1251},
      {"upper case and «", cp1251("Т«") + cp1251(utf8_words), Encoding::windows_1251},
      {"upper case and »", cp1251("Ж»\n") + cp1251(utf8_words), Encoding::windows_1251},
      {"upper case and a dash", cp1251("Д–") + cp1251(utf8_words), Encoding::windows_1251},
      {"upper case and №", cp1251("Н№") + cp1251(utf8_words), Encoding::windows_1251},
      {"all of them", cp1251("ЕЁСёТ«Ж»Д–Н№\n") + cp1251(utf8_words), Encoding::windows_1251},
      {"a well-formed pair and a word", cp1251("Сёла"), Encoding::windows_1251},
      // The same weight on both sides is not enough.
      {"one well-formed, one ill-formed", cp1251("Сё\nж\n"), Encoding::windows_1251},
      {"an overlong form", "\xC0\xAF", Encoding::windows_1251},
      {"an overlong three-byte form", "\xE0\x80\xAF", Encoding::windows_1251},
      {"a surrogate", "\xED\xA0\x80", Encoding::windows_1251},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Encoding::windows_1251},
      {"a lone continuation byte", "a\x80", Encoding::windows_1251},
      {"0xFE", "\xFE", Encoding::windows_1251},
  };
  for (const Case& c : cases) expect_encoding(c.input, c.expected, c.what);
}

TEST(DetectEncoding, WeighsOnlyTheSample) {
  // `bad` ill-formed bytes right after the first byte above 0x7F, then two-byte letters to
  // the end of the sample and far beyond it: within the sample the letters outnumber the
  // bad bytes while fewer than a third of its bytes are bad.
  for (const std::size_t ascii : {0u, 5u, 70000u}) {
    for (const std::size_t bad : {encoding_sample / 3 - 1, encoding_sample / 3,
                                  encoding_sample / 3 + 1, encoding_sample / 3 + 2}) {
      std::string input(ascii, 'a');
      input += std::string(bad, '\xFF');
      while (input.size() < ascii + 3 * encoding_sample) input += "я";
      const std::size_t letters = (encoding_sample - bad + 1) / 2;
      const Encoding expected = letters > bad ? Encoding::utf8 : Encoding::windows_1251;
      expect_encoding(input, expected, std::to_string(ascii) + " " + std::to_string(bad));
    }
  }
  // A thousand letters and a thousand bad bytes, then a letter that tips the scale where it
  // starts at the sample's last byte, and does not one byte later; letters follow.
  for (const std::size_t filler : {encoding_sample - 3001, encoding_sample - 3000}) {
    std::string input;
    for (int i = 0; i < 1000; ++i) input += "я";
    input += std::string(1000, '\xFF') + std::string(filler, 'a');
    for (int i = 0; i < 1000; ++i) input += "я";
    expect_encoding(input,
                    filler < encoding_sample - 3000 ? Encoding::utf8 : Encoding::windows_1251,
                    "the last letter at " + std::to_string(3000 + filler));
  }
}

TEST(DetectEncoding, FindsOneCharacterAfterAnyLengthOfAscii) {
  // The ASCII before the first byte above 0x7F is passed over many bytes at a time: one
  // letter at any place, then ASCII to any length, tells the encoding.
  for (std::size_t before = 0; before < 80; ++before) {
    for (std::size_t after = 0; after < 40; after += 13) {
      const std::string head(before, 'a');
      const std::string tail(after, '\n');
      expect_encoding(head + "\xD0\xB6" + tail, Encoding::utf8,
                      "UTF-8 after " + std::to_string(before) + ", then " + std::to_string(after));
      expect_encoding(head + "\xE6" + tail, Encoding::windows_1251,
                      "Windows-1251 after " + std::to_string(before));
    }
  }
}

// The evidence of `input` given in pieces of random sizes below `most`.
EncodingEvidence weighed_in_pieces(const std::string& input, unsigned most, std::mt19937& rng) {
  EncodingEvidence pieces;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t n = std::min<std::size_t>(input.size() - at, rng() % most);
    pieces.add(std::string_view(input).substr(at, n));
    at += n;
  }
  return pieces;
}

TEST(DetectEncoding, TellsTheSameFromAnyPieces) {
  // As the runs read it: pieces cut anywhere, inside characters too.
  std::mt19937 rng(5);
  const std::string mixed = cp1251("ёлка жаба\n") + "жаба ёлка ∅€𝄞\n" + "caf\xE9\n\xD0";
  for (int round = 0; round < 100; ++round) {
    std::string input;
    while (input.size() < encoding_sample + 2000) {
      const std::size_t from = rng() % mixed.size();
      input += mixed.substr(from, rng() % (mixed.size() - from + 1));
    }
    EncodingEvidence pieces = weighed_in_pieces(input, 9, rng);
    ASSERT_TRUE(pieces.complete());
    pieces.end();  // changes nothing once complete
    ASSERT_STREQ(name(pieces.encoding()), name(decide_form(input, true).encoding)) << round;
    ASSERT_EQ(testing::reference_is_utf8(input),
              decide_form(input, true).encoding == Encoding::utf8)
        << round;
  }
}

TEST(DetectEncoding, TellsTheSameOfShortInputsFromAnyPieces) {
  // Inputs that end within the sample, inside a character too: told the end, the pieces weigh
  // as the whole and as the model.
  std::mt19937 rng(6);
  const std::string mixed = cp1251("ёлка П\n") + "жаба ∅€𝄞\n" + "caf\xE9\n\xD0\xE2\x80";
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    for (std::size_t parts = rng() % 4; parts > 0; --parts) {
      const std::size_t from = rng() % mixed.size();
      input += mixed.substr(from, rng() % (mixed.size() - from + 1));
    }
    EncodingEvidence pieces = weighed_in_pieces(input, 5, rng);
    pieces.end();
    ASSERT_STREQ(name(pieces.encoding()), name(decide_form(input, true).encoding))
        << testing::escaped(input);
    ASSERT_EQ(testing::reference_is_utf8(input),
              decide_form(input, true).encoding == Encoding::utf8)
        << testing::escaped(input);
  }
}

TEST(DetectEncoding, NeverTakesWindows1251TextForUtf8) {
  // The shipped prose and word list, whole and from any line on.
  for (const char* file : {"prose.txt", "words.txt"}) {
    const std::vector<std::string> lines = data_lines(file);
    for (std::size_t from = 0; from < lines.size(); ++from) {
      expect_encoding(cp1251(joined(lines, from)), Encoding::windows_1251,
                      std::string(file) + " from line " + std::to_string(from + 1));
    }
  }
}

TEST(DetectEncoding, TakesUtf8WithAnyOneLineInWindows1251ForUtf8) {
  for (const char* file : {"prose.txt", "words.txt"}) {
    const std::vector<std::string> lines = data_lines(file);
    for (std::size_t pasted = 0; pasted < lines.size(); ++pasted) {
      std::vector<std::string> mixed = lines;
      mixed[pasted] = cp1251(mixed[pasted]);
      expect_encoding(joined(mixed), Encoding::utf8,
                      std::string(file) + " with line " + std::to_string(pasted + 1));
    }
  }
}

// The starts of the lines of `input` that are not well-formed UTF-8, as utf8_line_after finds
// them checking each line from `skip(line)` bytes on.
template <class Skip>
std::vector<std::size_t> ill_formed_lines(const std::string& input, Skip&& skip) {
  std::vector<std::size_t> ill;
  const char* const end = input.data() + input.size();
  for (const char* line = input.data(); line != end;) {
    bool well_formed = true;
    const char* const next = utf8_line_after(line + skip(line), end, well_formed);
    if (!well_formed) ill.push_back(static_cast<std::size_t>(line - input.data()));
    line = next;
  }
  return ill;
}

std::vector<std::size_t> ill_formed_lines(const std::string& input) {
  return ill_formed_lines(input, [](const char*) { return 0; });
}

// The lines of a UTF-8 input that are read as Windows-1251: every line that the model finds
// not well-formed, and no other, wherever it falls against the bytes checked at once, and
// from wherever in the line its key stopped.
TEST(IllFormedLines, AreTheLinesThatAreNotWellFormed) {
  // A character cut off by the end of the input, or by a line end.
  using Starts = std::vector<std::size_t>;
  EXPECT_EQ(ill_formed_lines("жаба\n\xD0"), Starts{9});
  EXPECT_EQ(ill_formed_lines(std::string(100, 'a') + "\nжаба\xD0"), Starts{101});
  EXPECT_EQ(ill_formed_lines(std::string(100, 'a') + "\nжабажабажаба\xD0\nжаба\n"), Starts{101});
  EXPECT_EQ(ill_formed_lines("ж\xD0\nаба\n"), Starts{0});
  EXPECT_EQ(ill_formed_lines("жаба\n\xE2\x80"), Starts{9});
  EXPECT_EQ(ill_formed_lines("жаба\n"), Starts{});
  std::mt19937 rng(9);
  const std::string pieces[] = {"я",        "ё",        "a",    " ",    "–",        "№",
                                "€",        "𝄞",        "\xE9", "\xD0", "\xE0\x80", "\xED\xA0\x80",
                                "\xF4\x90", "\xC1\xBF", "\x80"};
  for (unsigned round = 0; round < 600; ++round) {
    std::string input;
    std::vector<std::size_t> expected;
    const std::vector<std::string> lines = testing::generated_utf8_lines(round, 30);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const char* const words[] = {"", "жаба", "Ёлка ёж", "кто-то", "ЕЁ", "Сёла"};
      std::string line = rng() % 4 ? lines[k] : cp1251(words[rng() % std::size(words)]);
      // Now and then a long run of plain letters, or a rare character, anywhere.
      if (rng() % 5 == 0) line.insert(rng() % (line.size() + 1), std::string(rng() % 200, 'b'));
      if (rng() % 3 == 0) line.insert(rng() % (line.size() + 1), pieces[rng() % std::size(pieces)]);
      if (rng() % 6 == 0) line += pieces[rng() % std::size(pieces)];  // right before the end
      if (!testing::reference_well_formed(line)) expected.push_back(input.size());
      input += line;
      if (k + 1 < lines.size() || rng() % 2) input += rng() % 3 ? "\n" : "\r\n";
    }
    ASSERT_EQ(ill_formed_lines(input), expected) << "round " << round;
    // From where a key walk may stop: past a few well-formed characters at the line's start.
    const unsigned most = round % 8;
    const auto skip = [&](const char* line) {
      std::size_t at = 0;
      const std::string_view rest(line,
                                  static_cast<std::size_t>(input.data() + input.size() - line));
      for (unsigned i = 0; i < most && at < rest.size() && rest[at] != '\n'; ++i) {
        const testing::Decoded d = testing::decode_utf8(rest, at);
        if (d.status != testing::Decoded::ok) break;
        at += d.size;
      }
      return at;
    };
    ASSERT_EQ(ill_formed_lines(input, skip), expected) << "round " << round << ", skip " << most;
  }
}

// One line checked from `at`: where utf8_line_after says the next starts and whether the
// bytes up to there are well-formed, against the model's strict decoder.
void expect_line_checked(const std::string& bytes, std::size_t at, const std::string& what) {
  const char* const end = bytes.data() + bytes.size();
  bool well_formed = false;
  const char* const next = utf8_line_after(bytes.data() + at, end, well_formed);
  const std::size_t lf = bytes.find('\n', at);
  const std::size_t expected = lf == std::string::npos ? bytes.size() : lf + 1;
  ASSERT_EQ(static_cast<std::size_t>(next - bytes.data()), expected) << what;
  ASSERT_EQ(well_formed,
            testing::reference_well_formed(std::string_view(bytes).substr(at, expected - at)))
      << what;
}

// Every kind of byte sequence that is no character, and the edges of those that are, at
// every place in lines of every length up to a few steps of the check, starting at every
// offset against them, the line ended by a LF, by CR LF or by the end of the bytes, and
// followed by bytes that must not count.
TEST(IllFormedLines, EveryKindAtEveryPlace) {
  const std::string pieces[] = {
      // Overlong forms.
      "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80",
      "\xF0\x8F\xBF\xBF",
      // Surrogates, and above U+10FFFF.
      "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8", "\xFF",
      // Cut off (at the line's end or the bytes' end when placed last), or lone.
      "\xD0", "\xDF", "\xE2\x80", "\xF0\x9F\x98", "\xE2", "\xF4",
      // Continuation bytes where no character needs them.
      "\x80", "\xBF", "\xD0\xB0\x80", "\xE2\x80\x94\x80",
      // Windows-1251 letters.
      "\xC0", "\xC1\xE0", "\xE9",
      // Well-formed at the edges, and a CR.
      "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF",
      "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xE2\x80\x94", "\r"};
  const std::string letters[] = {"я", "a", " ", "ё", "-", "Ж"};
  const std::string ends[] = {"\n", "\r\n", ""};
  unsigned offset = 0;
  for (std::size_t size = 0; size < 72; ++size) {
    std::string body;
    for (std::size_t k = 0; body.size() < size; ++k) {
      const std::string& letter = letters[k % std::size(letters)];
      body += body.size() + letter.size() <= size ? letter : "b";
    }
    for (std::size_t place = 0; place <= body.size(); ++place) {
      if (place < body.size() && (body[place] & 0xC0) == 0x80) continue;  // inside a letter
      for (const std::string& piece : pieces) {
        for (const std::string& end : ends) {
          const std::size_t at = offset++ % 33;
          const std::string bytes = std::string(at, 'x') + body.substr(0, place) + piece +
                                    body.substr(place) + end + (end.empty() ? "" : "\x80\xD0 я");
          expect_line_checked(bytes, at,
                              "size " + std::to_string(size) + ", place " + std::to_string(place) +
                                  ", at " + std::to_string(at));
        }
      }
    }
  }
}

// Random bytes, most of them such as UTF-8 Russian text holds, split into lines: each line as
// the model finds it, and the whole as well_formed_utf8 finds it.
TEST(IllFormedLines, MatchTheModelOnRandomBytes) {
  std::mt19937 rng(1251);
  const std::string common[] = {"я", "ё", "Ж", "a", " ", "\n", "\r\n", "–", "€", "𝄞", "«"};
  for (unsigned round = 0; round < 20000; ++round) {
    std::string bytes;
    const std::size_t size = rng() % (round < 15000 ? 70 : 400);
    while (bytes.size() < size) {
      switch (rng() % 8) {
        case 0:
          bytes += static_cast<char>(0x80 + rng() % 0x80);
          break;  // any high byte
        case 1:
          bytes += static_cast<char>(rng());
          break;
        default:
          bytes += common[rng() % std::size(common)];
      }
    }
    for (std::size_t at = 0; at < bytes.size();) {
      expect_line_checked(bytes, at, "round " + std::to_string(round));
      const std::size_t lf = bytes.find('\n', at);
      at = lf == std::string::npos ? bytes.size() : lf + 1;
    }
    ASSERT_EQ(well_formed_utf8(bytes), testing::reference_well_formed(bytes)) << "round " << round;
  }
}

// The encoding the program reads the line at the start of `bytes` in, in an input decided as
// `input`, with where the next line starts: as own_line finds it at once, and as
// LineEncoding finds it fed the line in pieces of `piece` bytes (0: all at once).
struct Found {
  Encoding encoding;
  std::size_t next;
};
Found found_at_once(std::string_view bytes, Encoding input) {
  const OwnLine own = own_line(bytes.data(), bytes.data(), bytes.data() + bytes.size(), input);
  if (own.next) return {own.encoding, static_cast<std::size_t>(own.next - bytes.data())};
  // Not looked for: the line's first LF from where the walk stopped, or the end.
  const std::size_t lf = bytes.find('\n');
  return {own.encoding, lf == std::string_view::npos ? bytes.size() : lf + 1};
}
Encoding found_in_pieces(std::string_view bytes, Encoding input, std::size_t piece) {
  LineEncoding found(input);
  for (std::size_t at = 0; at < bytes.size() && !found.settled(); at += piece) {
    const std::string_view part = bytes.substr(at, piece);
    found.read(part.data(), part.data() + part.size());
  }
  return found.encoding();
}

// The model's answer for the line at the start of `bytes`.
Found model_found(std::string_view bytes, Encoding input) {
  const std::size_t lf = bytes.find('\n');
  const std::size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
  const bool utf8 = testing::reference_line_utf8(bytes.substr(0, lf), input == Encoding::utf8);
  return {utf8 ? Encoding::utf8 : Encoding::windows_1251, next};
}

void expect_found(std::string_view bytes, Encoding input, const std::string& what) {
  if (bytes.empty()) return;  // no line
  const Found model = model_found(bytes, input);
  const Found once = found_at_once(bytes, input);
  ASSERT_STREQ(name(once.encoding), name(model.encoding)) << what << ", in " << name(input);
  ASSERT_EQ(once.next, model.next) << what << ", in " << name(input);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
    ASSERT_STREQ(name(found_in_pieces(bytes, input, piece)), name(model.encoding))
        << what << ", in " << name(input) << ", pieces of " << piece;
  }
}

// Lines of a Windows-1251 input read as UTF-8, and lines of either input read in the
// input's encoding, each followed by a line that must not count.
TEST(PastedLines, EachLineInTheEncodingItIsWrittenIn) {
  struct Case {
    const char* what;
    std::string line;
    Encoding in_windows_1251;  // the encoding it is read in there
    Encoding in_utf8;          // and in a UTF-8 input
  };
  constexpr Encoding cp = Encoding::windows_1251;
  constexpr Encoding u8 = Encoding::utf8;
  const Case cases[] = {
      {"a UTF-8 word", "жаба", u8, u8},
      {"UTF-8 words, spaces, hyphens, digits, CR", "Кто-то 12 раз, ёж.\r", u8, u8},
      {"every UTF-8 letter", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя",
       u8, u8},
      {"Ё, ё, Й, й decomposed", "Е\xCC\x88е\xCC\x88И\xCC\x86и\xCC\x86", u8, u8},
      {"a word in Windows-1251", cp1251("жаба"), cp, cp},
      {"Windows-1251 capitals", cp1251("РОССИЯ"), cp, cp},
      {"ASCII alone", "abc-def 123", cp, u8},
      {"an empty line", "", cp, u8},
      {"a UTF-8 letter and an em dash", "я — ты", cp, u8},
      {"a UTF-8 letter and a Latin one", "яé", cp, u8},
      {"a UTF-8 letter and a Ukrainian one", "яї", cp, u8},
      {"a UTF-8 letter and a character of three bytes", "я€", cp, u8},
      {"a diaeresis after а", "а\xCC\x88", cp, u8},
      {"a breve after е", "е\xCC\x86", cp, u8},
      {"a diaeresis after И", "И\xCC\x88", cp, u8},
      {"a mark after a marked letter", "е\xCC\x88\xCC\x88", cp, u8},
      {"a mark alone", "\xCC\x88", cp, u8},
      {"a mark after a space", "я \xCC\x86", cp, u8},
      {"a letter cut short by the LF", "я\xD0", cp, cp},
      {"a mark cut short by the LF", "е\xCC", cp, cp},
      {"an overlong letter", "\xC0\xB0", cp, cp},
      {"a lone continuation byte after a letter", "я\xB0", cp, cp},
      {"a UTF-8 letter, then Windows-1251", "я" + cp1251("я"), cp, cp},
      {"D1 and a byte above the letters", "\xD1\x92", cp, u8},
      {"D0 and a byte below the letters", "\xD0\x80", cp, u8},
      {"Windows-1251 that spells UTF-8 letters (Р and Ё: Ш)", cp1251("РЁ"), u8, u8},
  };
  for (const Case& c : cases) {
    for (const std::string& end : {"\n"s, "\r\n"s, ""s}) {
      for (const Encoding input : {cp, u8}) {
        const std::string bytes = c.line + end + (end.empty() ? "" : "\xE0\xD0\xB0\n");
        if (bytes.empty()) continue;  // no line
        const std::string what = std::string(c.what) + (end.empty() ? ", at the end" : "");
        const Encoding expected = input == cp ? c.in_windows_1251 : c.in_utf8;
        // A cut character is cut by the end of the input as by a LF.
        EXPECT_STREQ(name(found_at_once(bytes, input).encoding), name(expected)) << what;
        expect_found(bytes, input, what);
      }
    }
  }
}

// Every line of two bytes, and every byte after the lead of a mark after each letter and
// after each other byte pair, alone and after a letter: the edges of every range.
TEST(PastedLines, EveryPairOfBytesAndEveryMark) {
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
      const std::string what = "bytes " + std::to_string(first) + " " + std::to_string(second);
      for (const std::string& bytes :
           {pair, pair + "\n", "я" + pair + "\n", pair + "\xCC\x88\n", pair + "\xCC\x86\n"}) {
        if (bytes.find('\n') < bytes.size() - 1) continue;  // a LF of the pair's own
        for (const Encoding input : {Encoding::windows_1251, Encoding::utf8}) {
          expect_found(bytes, input, what);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Random lines of the bytes that tell the cases apart: the leads of Russian letters and of
// the combining marks, continuation bytes, other high bytes, ASCII; in either input, at once
// and in pieces, against the model.
TEST(PastedLines, MatchTheModelOnRandomBytes) {
  std::mt19937 rng(866);
  const std::string common[] = {"я",    "Ё",    "ё", "е", "И",  "\xCC\x88", "\xCC\x86", "\xD0",
                                "\xD1", "\xCC", " ", "a", "\r", "—",        "ї"};
  std::size_t pasted = 0;
  for (unsigned round = 0; round < 40000; ++round) {
    std::string bytes;
    const std::size_t size = rng() % (round < 30000 ? 12 : 200);
    while (bytes.size() < size) {
      switch (rng() % 6) {
        case 0:
          bytes += static_cast<char>(0x80 + rng() % 0x80);
          break;
        case 1:
          bytes += static_cast<char>(0x80 + rng() % 0x40);  // a continuation byte
          break;
        default:
          bytes += common[rng() % std::size(common)];
      }
    }
    if (rng() % 2) bytes += "\n\xD0\xB0";
    for (const Encoding input : {Encoding::windows_1251, Encoding::utf8}) {
      expect_found(bytes, input, "round " + std::to_string(round));
    }
    pasted += model_found(bytes, Encoding::windows_1251).encoding == Encoding::utf8;
    if (HasFatalFailure()) return;
  }
  // The cases that count are among them.
  EXPECT_GT(pasted, 1000u);
}

// Real Russian text in Windows-1251, a dictionary's words and prose: no line of it is taken
// for UTF-8. The same text in UTF-8 pasted into a Windows-1251 input: every line of
// Russian letters and ASCII alone is (the model tells which).
TEST(PastedLines, NoLineOfWindows1251TextIsTakenForUtf8) {
  for (const char* file : {"words.txt", "prose.txt"}) {
    std::size_t taken = 0;
    for (const std::string& line : data_lines(file)) {
      const std::string text = cp1251(line) + "\n";
      EXPECT_STREQ(name(found_at_once(text, Encoding::windows_1251).encoding), "Windows-1251")
          << file << ": " << line;
      expect_found(line + "\n", Encoding::windows_1251, std::string(file) + ": " + line);
      taken += found_at_once(line + "\n", Encoding::windows_1251).encoding == Encoding::utf8;
    }
    EXPECT_GT(taken, 0u) << file;
  }
}

// The LFs of a buffer, at every length and start against sixteen-byte steps, and in runs of
// LFs long enough to overflow a byte that counted them.
TEST(CountLineEnds, CountsEveryLf) {
  std::mt19937 rng(18);
  const std::string all_lf(256 * 16 * 3 + 7, '\n');
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{255 * 16},
                           std::size_t{256 * 16}, all_lf.size()}) {
    EXPECT_EQ(count_line_ends(std::string_view(all_lf).substr(0, size)), size) << size;
  }
  for (unsigned round = 0; round < 3000; ++round) {
    std::string bytes(rng() % (round < 2000 ? 80 : 9000), 'a');
    const auto every = 1 + rng() % 40;
    std::size_t expected = 0;
    for (char& c : bytes) {
      if (rng() % every == 0)
        c = '\n';
      else if (rng() % 3 == 0)
        c = static_cast<char>(rng());  // any byte, LF too
      if (c == '\n') ++expected;
    }
    const std::size_t from = bytes.empty() ? 0 : rng() % std::min<std::size_t>(bytes.size(), 17);
    for (std::size_t i = 0; i < from; ++i) expected -= bytes[i] == '\n';
    ASSERT_EQ(count_line_ends(std::string_view(bytes).substr(from)), expected) << "round " << round;
  }
}

// The line end owed after lines: the first line's where the last lacks its LF, else none;
// the first line's is CR LF only where a CR before a LF belongs to the line end.
TEST(LineEnds, OweTheFirstLinesLineEndWhereTheLastLacksItsLf) {
  struct Case {
    const char* what;
    std::string start;  // the input's first bytes, from which the rule is decided
    bool cr_lf;
    std::string lines;
    std::string owed;
  };
  const Case cases[] = {
      {"nothing", "a\n", true, "", ""},
      {"a last line with its LF", "a\n", true, "x\ny\n", ""},
      {"a last line without, after an LF", "a\n", true, "x\ny", "\n"},
      {"a last line without, after a CR LF", "a\r\n", true, "x\r\ny", "\r\n"},
      {"a last line ending in CR, after a CR LF", "a\r\n", true, "x\r", "\r\n"},
      {"a CR LF that is no line end", "a\r\n", false, "x\r\ny", "\n"},
      {"a first line not yet ended", "abc", true, "x", "\n"},
      {"an empty first line with CR LF", "\r\nb", true, "x", "\r\n"},
      {"one line with its LF", "a\r\n", true, "\n", ""},
  };
  for (const Case& c : cases) {
    const LineEnds ends = LineEnds::of(c.start, c.cr_lf);
    EXPECT_EQ(ends.owed_by(c.lines), c.owed) << c.what;
    if (!c.lines.empty()) {
      EXPECT_EQ(line_end_owed(c.lines.back(), ends.missing()), c.owed) << c.what;
    }
  }
}

// The first and the last LF of every range of a buffer, against a walk byte by byte: LFs at
// every place of the sixteen- and eight-byte steps, ranges that end inside a step, and
// none at all; line_after right past the first, or at the range's end.
TEST(FindLineFeed, FindsTheFirstAndTheLast) {
  std::mt19937 rng(20);
  for (unsigned round = 0; round < 600; ++round) {
    std::string bytes(rng() % (round < 500 ? 90 : 300), 'a');
    const auto every = 1 + rng() % (round % 3 == 0 ? 3 : 70);
    for (char& c : bytes) {
      if (rng() % every == 0)
        c = '\n';
      else if (rng() % 3 == 0)
        c = static_cast<char>(rng());  // any byte, LF too
    }
    const char* const base = bytes.data();
    for (std::size_t from = 0; from <= bytes.size(); from += round < 500 ? 1 : 1 + rng() % 7) {
      for (std::size_t to = from; to <= bytes.size(); ++to) {
        const char* first = nullptr;
        const char* last = nullptr;
        for (std::size_t i = from; i < to; ++i) {
          if (bytes[i] != '\n') continue;
          if (!first) first = base + i;
          last = base + i;
        }
        const std::string where = "round " + std::to_string(round) + ", [" + std::to_string(from) +
                                  ", " + std::to_string(to) + ")";
        ASSERT_EQ(find_line_feed(base + from, base + to), first) << where;
        ASSERT_EQ(find_last_line_feed(base + from, base + to), last) << where;
        ASSERT_EQ(line_after(base + from, base + to), first ? first + 1 : base + to) << where;
      }
    }
  }
}

// each_line against lines cut by hand: every line once, in order, each ending right after its
// LF, the last one at the end; LFs at every place of the 32-byte steps, and runs of them.
TEST(EachLine, GivesEveryLineInOrder) {
  std::mt19937 rng(19);
  for (unsigned round = 0; round < 4000; ++round) {
    std::string bytes(rng() % (round < 3000 ? 100 : 3000), 'a');
    const auto every = 1 + rng() % (round % 2 ? 4 : 40);
    for (char& c : bytes) {
      if (rng() % every == 0)
        c = '\n';
      else if (rng() % 3 == 0)
        c = static_cast<char>(rng());  // any byte, LF too
    }
    // Lines start where the pass over an input's part starts: after a LF or at the start.
    std::size_t from = bytes.empty() ? 0 : rng() % std::min<std::size_t>(bytes.size() + 1, 40);
    while (from > 0 && bytes[from - 1] != '\n') --from;
    std::vector<std::string_view> expected;
    for (std::size_t at = from; at < bytes.size();) {
      const std::size_t lf = bytes.find('\n', at);
      const std::size_t next = lf == std::string::npos ? bytes.size() : lf + 1;
      expected.emplace_back(bytes.data() + at, next - at);
      at = next;
    }
    std::vector<std::string_view> seen;
    each_line(bytes.data() + from, bytes.data() + bytes.size(),
              [&](const char* line, const char* next) {
                seen.emplace_back(line, static_cast<std::size_t>(next - line));
              });
    ASSERT_EQ(seen.size(), expected.size()) << "round " << round;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      ASSERT_EQ(seen[i].data(), expected[i].data()) << "round " << round << ", line " << i;
      ASSERT_EQ(seen[i].size(), expected[i].size()) << "round " << round << ", line " << i;
    }
  }
}

}  // namespace
}  // namespace a_sort
