#include "a_sort/collation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cp1251.hpp"
#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "reference.hpp"

namespace a_sort {
namespace {

using testing::cp1251;
using testing::generated_lines;

std::string key_of(const std::string& line) {
  std::string key(line.size() + 1, '\x7F');  // not zeroed, so a missing terminator shows
  convert(line.c_str(), key.data());
  return key;
}

int sign(int v) { return (v > 0) - (v < 0); }

int key_sign(const std::string& a, const std::string& b) {
  return sign(std::strcmp(key_of(a).c_str(), key_of(b).c_str()));
}

TEST(Convert, WritesKeyBytesByClass) {
  struct Case {
    const char* line;
    std::string key;  // without its terminator
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"-", "\x2D"},
      {"аЯ", "\x64\x84"},
      {"Ёё", "\x6A\x6A"},
      {"ЕеЖж", "\x69\x69\x6B\x6B"},
      {"ыЫ", "\x80\x80"},
      {"кто-то", "\x6F\x77\x73\x77\x73"},
      {"авиа-", "\x64\x66\x6D\x64\x2D"},
      {"авиа- ", "\x64\x66\x6D\x64"},
      {"абв--", "\x64\x65\x66\x2D"},
      // An other byte writes 0 and the walk goes on; a last hyphen still writes 45.
      {"а1б", "\x64\0\x65"s},
      {"а1-", "\x64\0\x2D"s},
      {"a b", "\0\0"s},
  };
  for (const Case& c : cases) {
    const std::string key = key_of(cp1251(c.line));
    const std::size_t used = c.key.size() + 1;
    ASSERT_GE(key.size(), used) << c.line;
    EXPECT_EQ(key.substr(0, used), c.key + '\0') << c.line;
    // Nothing is written past the terminator.
    EXPECT_EQ(key.substr(used), std::string(key.size() - used, '\x7F')) << c.line;
  }
}

TEST(Convert, FillsAKeyOfEveryLetterExactly) {
  for (const std::size_t length : {127u, 128u, 300u, 100000u}) {
    const std::string line(length, '\xFF');  // я
    std::string key(length + 1, '\x7F');
    convert(line.c_str(), key.data());
    EXPECT_EQ(key, std::string(length, '\x84') + '\0');
  }
}

// What every Windows-1251 byte is to the order, written out: a letter (as its capital: case
// does not matter), '_' the space, '-' the hyphen, '.' a byte that ends the key. A row of 16
// bytes a line, from 0x00.
constexpr std::u32string_view byte_classes[16] = {
    U"................",  // 0x00
    U"................",  // 0x10
    U"_............-..",  // 0x20
    U"................",  // 0x30
    U"................",  // 0x40
    U"................",  // 0x50
    U"................",  // 0x60
    U"................",  // 0x70
    U"................",  // 0x80
    U"................",  // 0x90
    U"........Ё.......",  // 0xA0
    U"........Ё.......",  // 0xB0
    U"АБВГДЕЖЗИЙКЛМНОП",  // 0xC0
    U"РСТУФХЦЧШЩЪЫЬЭЮЯ",  // 0xD0
    U"АБВГДЕЖЗИЙКЛМНОП",  // 0xE0
    U"РСТУФХЦЧШЩЪЫЬЭЮЯ",  // 0xF0
};
constexpr std::u32string_view alphabet = U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";

char32_t class_of(unsigned b) { return byte_classes[b / 16][b % 16]; }

// The key of a line of classes by the rules: a letter's place + 2, 1 for a final hyphen.
std::vector<int> key_of_classes(const std::u32string& classes) {
  std::vector<int> key;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (classes[i] == U'.') break;
    if (classes[i] == U'-' && i + 1 == classes.size()) key.push_back(1);
    if (classes[i] != U'-' && classes[i] != U'_') {
      key.push_back(static_cast<int>(alphabet.find(classes[i])) + 2);
    }
  }
  return key;
}

// How the bytes of a probe stand: as Windows-1251 bytes, as the UTF-8 form of the characters
// they stand for, or as they are in a UTF-8 line (where a byte above 0x7F alone is ill-formed).
enum class Form { cp1251, utf8_char, utf8_byte };

struct Probe {
  std::string line;
  std::vector<int> key;  // by the table
};

// Each byte alone, after the letter Б and between two; in UTF-8 either way.
std::vector<Probe> probes(Form form) {
  std::vector<Probe> all;
  for (unsigned b = 0; b < 256; ++b) {
    const char32_t c = form == Form::utf8_byte && b >= 0x80 ? U'.' : class_of(b);
    const std::string byte(1, static_cast<char>(b));
    const std::string unit = form == Form::utf8_char ? testing::utf8_of_cp1251(byte) : byte;
    const std::string letter = form == Form::cp1251 ? "\xC1" : "\xD0\x91";
    all.push_back({unit, key_of_classes({c})});
    all.push_back({letter + unit, key_of_classes({U'Б', c})});
    all.push_back({letter + unit + letter, key_of_classes({U'Б', c, U'Б'})});
  }
  return all;
}

int sign_of(const std::vector<int>& a, const std::vector<int>& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

TEST(ByteClasses, EveryByteOrdersAsTheTableSays) {
  for (const Form form : {Form::cp1251, Form::utf8_char, Form::utf8_byte}) {
    const bool utf8 = form != Form::cp1251;
    const std::vector<Probe> all = probes(form);
    std::vector<std::string> keys;
    std::vector<std::string> model_keys;
    for (const Probe& p : all) {
      std::string key(p.line.size() + 1, '\x7F');
      (utf8 ? convert_utf8 : convert)(p.line.c_str(), key.data());
      keys.push_back(key);
      model_keys.push_back(testing::reference_key(p.line, utf8));
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Probe& a = all[i];
      for (std::size_t j = 0; j < all.size(); ++j) {
        const Probe& b = all[j];
        const int expected = sign_of(a.key, b.key);
        const int by_text = utf8 ? compare_utf8(a.line.c_str(), b.line.c_str())
                                 : compare(a.line.c_str(), b.line.c_str());
        const int by_bytes = utf8 ? compare_utf8(std::string_view(a.line), std::string_view(b.line))
                                  : compare(std::string_view(a.line), std::string_view(b.line));
        const int by_key = std::strcmp(keys[i].c_str(), keys[j].c_str());
        const int by_model = model_keys[i].compare(model_keys[j]);
        if (sign(by_text) != expected || sign(by_bytes) != expected || sign(by_key) != expected ||
            sign(by_model) != expected) {
          FAIL() << testing::escaped(a.line) << " | " << testing::escaped(b.line) << ", form "
                 << static_cast<int>(form) << ": the table says " << expected << ", compare "
                 << sign(by_text) << ", compare of bytes " << sign(by_bytes) << ", convert "
                 << sign(by_key) << ", the model " << sign(by_model);
        }
      }
    }
  }
}

TEST(ByteClasses, LetterValueIsThePlaceInTheAlphabet) {
  for (unsigned b = 0; b < 256; ++b) {
    const std::size_t place = alphabet.find(class_of(b));
    const std::size_t expected = place == std::u32string_view::npos ? 0 : key_first_letter + place;
    EXPECT_EQ(std::size_t{letter_value(static_cast<unsigned char>(b))}, expected) << b;
  }
  EXPECT_EQ(key_first_letter + alphabet.size() - 1, key_last_letter);
}

TEST(Compare, OrdersTheEdgeCases) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"", "   ", 0},
      {"", "abc", 0},
      {"7 дней", "Latin text", 0},
      {"", "-", -1},
      {"-", "а", -1},
      {"   ", "а", -1},
      {"кто-то", "ктото", 0},
      {"северо запад", "северозапад", 0},
      {"авиа", "авиа-", -1},
      {"авиа-", "авиабаза", -1},
      {"авиа", "авиабаза", -1},
      {"авиа- ", "авиа", 0},
      {"авиа-1", "авиа", 0},
      {"абв--", "абв-", 0},
      {"Яблоко", "яблоко", 0},
      {"ЁЖ", "Ёж", 0},
      {"Ёж", "ёж", 0},
      {"ежевика", "ёлка", -1},
      {"ёлка", "жаба", -1},
      {"её", "ея", -1},
      {"слово (сущ.)", "слово", 0},
      {"а1б", "а", 0},
      {"абажур, -а, м.", "абажур", 0},
      {"аа", "ыы", -1},
      {"ыы", "яя", -1},
      {"а\xC2\xA0б", "а", 0},  // no-break space
      {"а–б", "а", 0},         // en dash
      {"а—б", "а", 0},         // em dash
      {"Ж", "ж", 0},
      {"ъ", "ы", -1},
      {"ь", "э", -1},
  };
  for (const Case& c : cases) {
    const std::string a = cp1251(c.a);
    const std::string b = cp1251(c.b);
    EXPECT_EQ(sign(compare(a.c_str(), b.c_str())), c.sign) << c.a << " | " << c.b;
    EXPECT_EQ(sign(compare(b.c_str(), a.c_str())), -c.sign) << c.b << " | " << c.a;
    EXPECT_EQ(sign(compare(std::string_view(a), std::string_view(b))), c.sign) << c.a;
    EXPECT_EQ(key_sign(a, b), c.sign) << c.a << " | " << c.b;
  }
}

// qsort over the two layouts a caller has: lines stored in place (char[N] rows) with compare
// and compare_utf8, an array of `const char*` with compare_pointed and compare_utf8_pointed.
// The order is the reference's on lines of every kind, in both encodings.
TEST(Compare, SortsWithQsortInPlaceAndThroughPointers) {
  const std::vector<std::string> lines = generated_lines(19, 400);
  const auto model_order = [](std::vector<std::string> v) {
    std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
      return testing::reference_key(a) < testing::reference_key(b);
    });
    return v;
  };
  // Distinct keys only: qsort is not stable, so ties may come out in any order.
  std::vector<std::string> distinct;
  for (const std::string& line : model_order(lines)) {
    if (line.find('\0') != std::string::npos) continue;
    if (distinct.empty() ||
        testing::reference_key(distinct.back()) != testing::reference_key(line)) {
      distinct.push_back(line);
    }
  }
  std::vector<std::string> shuffled = distinct;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  for (const bool utf8 : {false, true}) {
    const auto form = [&](const std::string& line) {
      return utf8 ? testing::utf8_of_cp1251(line) : line;
    };
    std::vector<std::string> expected;
    for (const std::string& line : distinct) expected.push_back(form(line));
    std::vector<std::string> input;
    for (const std::string& line : shuffled) input.push_back(form(line));

    std::vector<const char*> pointers;
    for (const std::string& line : input) pointers.push_back(line.c_str());
    std::qsort(pointers.data(), pointers.size(), sizeof(const char*),
               utf8 ? compare_utf8_pointed : compare_pointed);
    std::vector<std::string> by_pointers(pointers.begin(), pointers.end());
    EXPECT_EQ(by_pointers, expected) << (utf8 ? "UTF-8" : "Windows-1251") << ", pointers";

    std::size_t row = 1;
    for (const std::string& line : input) row = std::max(row, line.size() + 1);
    std::vector<char> rows(input.size() * row, '\0');
    for (std::size_t i = 0; i < input.size(); ++i) {
      std::memcpy(&rows[i * row], input[i].data(), input[i].size());
    }
    using Comparison = int (*)(const void*, const void*);
    const Comparison in_rows = utf8 ? Comparison{compare_utf8} : Comparison{compare};
    std::qsort(rows.data(), input.size(), row, in_rows);
    std::vector<std::string> in_place;
    for (std::size_t i = 0; i < input.size(); ++i) in_place.emplace_back(&rows[i * row]);
    EXPECT_EQ(in_place, expected) << (utf8 ? "UTF-8" : "Windows-1251") << ", in place";
  }
}

TEST(Compare, BytesEndAtTheFirstZero) {
  using namespace std::string_literals;
  const std::string a = cp1251("авиа-") + "\0"s + cp1251("яяя");
  const std::string b = cp1251("авиа-");
  const std::string c = cp1251("авиа") + "\0-"s;
  EXPECT_EQ(compare(std::string_view(a), std::string_view(b)), 0);
  EXPECT_EQ(compare(std::string_view(c), std::string_view(cp1251("авиа"))), 0);
  EXPECT_LT(compare(std::string_view(c), std::string_view(a)), 0);
}

TEST(Compare, HasNoLengthLimit) {
  const std::string a = std::string(100000, '\xE0') + '\xE1';
  const std::string b = std::string(100001, '\xE0');
  EXPECT_GT(compare(a.c_str(), b.c_str()), 0);
  EXPECT_LT(compare(b.c_str(), a.c_str()), 0);
  EXPECT_EQ(compare(a.c_str(), a.c_str()), 0);
}

TEST(Compare, AgreesWithTheKeysConvertBuilds) {
  const std::vector<std::string> lines = generated_lines(20261220, 1500);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& a = lines[i];
    for (std::size_t j = i; j < lines.size(); j += 7) {
      const std::string& b = lines[j];
      const int expected = key_sign(a, b);
      ASSERT_EQ(sign(testing::reference_key(a).compare(testing::reference_key(b))), expected)
          << "the model: " << i << ' ' << j;
      ASSERT_EQ(sign(compare(a.c_str(), b.c_str())), expected) << i << ' ' << j;
      ASSERT_EQ(sign(compare(b.c_str(), a.c_str())), -expected) << i << ' ' << j;
      ASSERT_EQ(sign(compare(std::string_view(a), std::string_view(b))), expected);
    }
  }
}

std::string utf8_key_of(const std::string& line) {
  std::string key(line.size() + 1, '\x7F');
  convert_utf8(line.c_str(), key.data());
  return key;
}

TEST(Utf8, KeysOfTheEdgeCases) {
  // Each UTF-8 line and the Windows-1251 line (written here in UTF-8) with the same key.
  struct Case {
    std::string utf8;
    const char* same_key_as;
  };
  const Case cases[] = {
      {"", ""},
      {"жаба ёлка Ёж", "жаба ёлка Ёж"},
      {"кто-то авиа-", "кто-то авиа-"},
      {"авиа- ", "авиа"},
      {"е\xCC\x88ж Е\xCC\x88ж", "ёж Ёж"},
      {"и\xCC\x86од И\xCC\x86од", "йод Йод"},
      {"е\xCC\x86ж", "е"},         // a breve makes no Ё
      {"и\xCC\x88ж", "и"},         // nor a diaeresis Й
      {"а\xCC\x88", "а"},          // a combining mark after another letter ends the key
      {"е\xCC", "е"},              // a mark cut off
      {"е\xCC\x88\xCC\x88", "ё"},  // one mark makes Ё; the next ends the key
      {"а\xD0", "а"},
      {"а\xD0"
       "б",
       "а"},
      {"а\xC0\xB0", "а"},  // an overlong а
      {"а\xD1\x90", "а"},  // U+0450, no Russian letter
      {"а\xD0\x80", "а"},
      {"а\xC2\xA0б", "а"},  // U+00A0
      {"а–б а—б", "а"},
      {"аґ аі аў", "а"},
      {"а1б", "а"},
      {"а-\xCC\x88", "а"},  // a hyphen with more after it is not final
      {"Latin", ""},
      {"я-", "я-"},
      {"-", "-"},
  };
  for (const Case& c : cases) {
    const std::string key = utf8_key_of(c.utf8);
    const std::string expected = key_of(cp1251(c.same_key_as));
    EXPECT_STREQ(key.c_str(), expected.c_str()) << c.utf8;
    EXPECT_EQ(testing::reference_key_utf8(c.utf8), testing::reference_key(cp1251(c.same_key_as)))
        << c.utf8;
    // Nothing is written past the terminator.
    const std::size_t used = std::strlen(key.c_str()) + 1;
    EXPECT_EQ(key.substr(used), std::string(key.size() - used, '\x7F')) << c.utf8;
  }
}

TEST(Utf8, BytesEndAtTheFirstZero) {
  using namespace std::string_literals;
  const std::string a = "авиа-\0яяя"s;
  EXPECT_EQ(compare_utf8(std::string_view(a), std::string_view("авиа-")), 0);
  EXPECT_EQ(compare_utf8(a.c_str(), "авиа-"), 0);
  EXPECT_LT(compare_utf8(std::string_view("авиа\0-"s), std::string_view(a)), 0);
  // A line given as bytes may end inside a character.
  EXPECT_EQ(compare_utf8(std::string_view("е\xCC\x88", 3), std::string_view("е")), 0);
  EXPECT_GT(compare_utf8(std::string_view("е\xCC\x88", 4), std::string_view("е")), 0);
}

TEST(Utf8, TheKeyOfTheUtf8FormIsTheKeyOfTheWindows1251Form) {
  const std::vector<std::string> lines = generated_lines(20261221, 1500);
  std::vector<std::string> utf8;
  for (const std::string& line : lines) utf8.push_back(testing::utf8_of_cp1251(line));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_STREQ(utf8_key_of(utf8[i]).c_str(), key_of(lines[i]).c_str()) << i;
    ASSERT_EQ(testing::reference_key_utf8(utf8[i]), testing::reference_key(lines[i])) << i;
    for (std::size_t j = i; j < lines.size(); j += 7) {
      const int expected = key_sign(lines[i], lines[j]);
      ASSERT_EQ(sign(compare_utf8(utf8[i].c_str(), utf8[j].c_str())), expected) << i << ' ' << j;
      ASSERT_EQ(sign(compare_utf8(std::string_view(utf8[j]), std::string_view(utf8[i]))),
                -expected);
    }
  }
}

TEST(Utf8, CompareAgreesWithTheModel) {
  // Lines with decomposed letters and ill-formed bytes, which have no Windows-1251 form.
  const std::vector<std::string> lines = testing::generated_utf8_lines(5, 1200);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& a = lines[i];
    for (std::size_t j = i; j < lines.size(); j += 5) {
      const std::string& b = lines[j];
      const int expected =
          sign(testing::reference_key_utf8(a).compare(testing::reference_key_utf8(b)));
      ASSERT_EQ(sign(compare_utf8(a.c_str(), b.c_str())), expected) << i << ' ' << j;
      ASSERT_EQ(sign(compare_utf8(std::string_view(a), std::string_view(b))), expected);
      ASSERT_EQ(sign(std::strcmp(utf8_key_of(a).c_str(), utf8_key_of(b).c_str())), expected);
    }
  }
}

}  // namespace
}  // namespace a_sort
