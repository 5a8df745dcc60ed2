// The program end to end, as a process: exact output bytes and exit status.
//
// With A_SORT_TEXT_MODE=windows the same cases check a Windows build (run under wine through
// A_SORT_COMMAND), which reads every byte (a Ctrl-Z too) with each CR LF as LF, as text
// mode would, and whose C runtime writes each LF as CR LF. The expected bytes are then the
// model's for what it reads and writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cp1251.hpp"
#include "reference.hpp"
#include "run_program.hpp"
#include "same_lines.hpp"
#include "temp_folder_watch.hpp"

namespace a_sort::testing {
namespace {

using namespace std::string_literals;

// With A_SORT_RUNS_ABOVE=N the program under test sorts inputs above N bytes in runs, its
// temporary files in A_SORT_TEMP_DIR (as under a small memory limit): only the cases larger
// than N run, and each must make temporary files there and leave none behind.
struct RunsCheck {
  std::size_t above;
  std::string dir;
};

std::optional<RunsCheck> runs_check() {
  const char* above = std::getenv("A_SORT_RUNS_ABOVE");
  if (!above) return std::nullopt;
  const char* dir = std::getenv("A_SORT_TEMP_DIR");
  if (!dir || !*dir) throw std::runtime_error("A_SORT_RUNS_ABOVE without A_SORT_TEMP_DIR");
  return RunsCheck{std::stoull(above), dir};
}

bool windows_text_mode() {
  const char* mode = std::getenv("A_SORT_TEXT_MODE");
  return mode && mode == "windows"s;
}

// The model's output for `input`, as the program under test must write it.
std::string model_output(const std::string& input) {
  if (!windows_text_mode()) return reference_sort(input);
  return text_mode_write(reference_sort(text_mode_read(input), /*cr_lf=*/false));
}

// Text as the program under test writes it (standard error is in text mode too).
std::string as_written(const std::string& text) {
  return windows_text_mode() ? text_mode_write(text) : text;
}

// Each line of `input` as the program under test must write it.
std::vector<std::string> model_lines(const std::string& input) {
  if (!windows_text_mode()) return reference_lines(input);
  std::vector<std::string> lines = reference_lines(text_mode_read(input), /*cr_lf=*/false);
  for (std::string& line : lines) line = text_mode_write(line);
  return lines;
}

// A case's own expected bytes made Windows ones: each LF not already after a CR becomes
// CR LF. That holds when nothing changes but line ends: no CR at the input's very end (which
// is kept and followed by CR LF).
std::string with_cr_lf(const std::string& expected) {
  std::string out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == '\n' && (i == 0 || expected[i - 1] != '\r')) out += '\r';
    out += expected[i];
  }
  return out;
}

// The lines written here in UTF-8, in Windows-1251, each ending in `end`.
std::string cp1251_lines(std::initializer_list<const char*> utf8, const char* end = "\n") {
  std::string s;
  for (const char* line : utf8) s += cp1251(line) + end;
  return s;
}

std::string random_letters(std::mt19937& rng, std::size_t length) {
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s += static_cast<char>(0xE0 + rng() % 32);
  return s;
}

// Every byte value in every place where its class or its position could matter: alone,
// first, last, inside, around hyphens and spaces, behind a 0 byte, right before the line
// end. Lines end alternately in LF and CR LF, the first as given, the last in none.
std::string every_byte_everywhere(bool first_cr_lf) {
  const std::string shapes[] = {"#",           cp1251("#а"),  cp1251("а#"),   cp1251("а#б"),
                                cp1251("а-#"), cp1251("а#-"), cp1251("#-"),   cp1251("-#"),
                                cp1251("а #"), cp1251("# а"), cp1251("а#\r"), cp1251("а") + "\0#"s};
  std::vector<std::string> lines;
  for (int b = 0; b < 256; ++b) {
    for (std::string line : shapes) {
      std::replace(line.begin(), line.end(), '#', static_cast<char>(b));
      lines.push_back(line);
    }
  }
  std::shuffle(lines.begin(), lines.end(), std::mt19937(5));
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    s += lines[i];
    if (i + 1 < lines.size()) s += (i % 2 == 0) == first_cr_lf ? "\r\n" : "\n";
  }
  return s;
}

// Every byte value but LF, at random.
std::string without_line_feed() {
  std::mt19937 rng(6);
  std::string s(1 << 20, '\0');
  for (char& c : s) {
    const auto b = static_cast<char>(rng() % 255);
    c = b < '\n' ? b : static_cast<char>(b + 1);
  }
  return s;
}

std::string file_bytes(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Case {
  const char* name;
  std::function<std::string()> input;
  // Exact expected output; when empty, the independent model's output stands in (the large
  // cases, whose expected bytes cannot be written out here).
  std::function<std::string()> expected;
};

const Case cases[] = {
    {"empty input", [] { return ""s; }, [] { return ""s; }},
    {"line feeds only", [] { return "\n\n\n"s; }, [] { return "\n\n\n"s; }},
    {"no final line feed", [] { return cp1251("в\nа\nб"); }, [] { return cp1251("а\nб\nв\n"); }},
    {"one line without line end", [] { return cp1251("слово"); }, [] { return cp1251("слово\n"); }},
    {"dictionary order",
     [] {
       return cp1251_lines({"жаба", "ёлка", "авиабаза", "авиа-", "Ежевика", "авиа", "-", "",
                            "яблоко", "ыы", "кто-то", "абажур, -а, м.", "Latin"});
     },
     [] {
       return cp1251_lines({"", "Latin", "-", "абажур, -а, м.", "авиа", "авиа-", "авиабаза",
                            "Ежевика", "ёлка", "жаба", "кто-то", "ыы", "яблоко"});
     }},
    {"equal keys keep input order",
     [] {
       return cp1251_lines({"слово (2)", "Яблоко", "слово", "яблоко", "слово (1)", "ЯБЛОКО",
                            "ктото", "кто-то", "кто то"});
     },
     [] {
       return cp1251_lines({"ктото", "кто-то", "кто то", "слово (2)", "слово", "слово (1)",
                            "Яблоко", "яблоко", "ЯБЛОКО"});
     }},
    {"zero byte inside a line",
     [] { return cp1251("б") + "\0"s + cp1251("а\nа") + "\0"s + cp1251("я\n"); },
     [] { return cp1251("а") + "\0"s + cp1251("я\nб") + "\0"s + cp1251("а\n"); }},
    {"zero byte right after a hyphen",
     [] { return cp1251("авиабаза\nавиа-") + "\0"s + "xyz\n" + cp1251("авиа\n"); },
     [] { return cp1251("авиа\nавиа-") + "\0"s + "xyz\n" + cp1251("авиабаза\n"); }},
    {"CR LF line ends",
     [] {
       return cp1251_lines({"авиабаза", "авиа-", "авиа"}, "\r\n");
     },
     [] {
       return cp1251_lines({"авиа", "авиа-", "авиабаза"}, "\r\n");
     }},
    {"CR LF input without final line end", [] { return cp1251("б\r\nа"); },
     [] { return cp1251("а\r\nб\r\n"); }},
    {"mixed line ends, first LF", [] { return cp1251("в\nб\r\nа"); },
     [] { return cp1251("а\nб\r\nв\n"); }},
    {"CR ending the input is an ordinary byte", [] { return cp1251("а-\nа\nа-\r"); },
     [] { return cp1251("а\nа-\r\nа-\n"); }},
    {"CR not before LF is an ordinary byte", [] { return cp1251("авиа-\r\r\nавиа\nа\rя\nа\n"); },
     [] { return cp1251("а\rя\nа\nавиа-\r\r\nавиа\n"); }},
    // The keys tie past the sort's first chunks; whether the hyphen is final hangs on the
    // bytes after the CR.
    {"long keys that part after a hyphen and a CR",
     [] {
       const std::string stem = cp1251("издательство художественной литературы-\r");
       return cp1251("б\nа\n") + stem + "\n" + stem + "\r\n" + stem + "X\n";
     },
     [] {
       const std::string stem = cp1251("издательство художественной литературы-\r");
       return cp1251("а\nб\n") + stem + "\r\n" + stem + "X\n" + stem + "\n";
     }},
    // From a pipe the first read takes 64 KiB: the CR is its last byte, the LF the next's.
    {"CR LF across the first read",
     [] {
       const std::string word(65534, '\xE0');
       return word + "-\r\n" + word + "\n";
     },
     [] {
       const std::string word(65534, '\xE0');
       return word + "\n" + word + "-\r\n";
     }},
    {"CR at the end of input", [] { return cp1251("б\nа\r"); }, [] { return cp1251("а\r\nб\n"); }},
    // Ctrl-Z (0x1A) is an ordinary byte that ends the key, though Windows text mode would end
    // the input there.
    {"Ctrl-Z inside the input", [] { return cp1251("в\nа\x1Aб\nб\n"); },
     [] { return cp1251("а\x1Aб\nб\nв\n"); }},
    {"Ctrl-Z first", [] { return cp1251("в\n\x1Aя\r\nа\n"); },
     [] { return cp1251("\x1Aя\r\nа\nв\n"); }},
    {"Ctrl-Z last", [] { return cp1251("в\nа\x1A"); }, [] { return cp1251("а\x1A\nв\n"); }},
    {"Ctrl-Z alone", [] { return "\x1A"s; }, [] { return "\x1A\n"s; }},
    {"Ctrl-Z many", [] { return cp1251("в\x1A\x1A\r\n\x1A\x1A\x1A\nа-\x1A\r\n\x1A\r\nа\x1A-\n"); },
     [] { return cp1251("\x1A\x1A\x1A\n\x1A\r\nа-\x1A\r\nа\x1A-\nв\x1A\x1A\r\n"); }},
    {"Ctrl-Z and CR LF at every position of a large input",
     [] {
       std::mt19937 rng(7);
       std::string s;
       for (int i = 0; i < 1000000; ++i) {
         std::string line = random_letters(rng, rng() % 6);
         if (rng() % 3 == 0) line.insert(rng() % (line.size() + 1), 1, '\x1A');
         s += line + (rng() % 2 ? "\r\n" : "\n");
       }
       return s + "\x1A";
     },
     nullptr},
    {"128-byte lines",
     [] { return std::string(127, '\xE0') + "\xE1\n" + std::string(128, '\xE0') + "\n"; },
     [] { return std::string(128, '\xE0') + "\n" + std::string(127, '\xE0') + "\xE1\n"; }},
    {"300-byte lines",
     [] { return std::string(299, '\xE0') + "\xE1\n" + std::string(300, '\xE0') + "-\n"; },
     [] { return std::string(300, '\xE0') + "-\n" + std::string(299, '\xE0') + "\xE1\n"; }},
    {"100,000-byte lines",
     [] {
       return std::string(99999, '\xE0') + "-\n" + std::string(99999, '\xE0') + "\n" +
              std::string(99998, '\xE0') + "-\xE1\n";
     },
     [] {
       return std::string(99999, '\xE0') + "\n" + std::string(99999, '\xE0') + "-\n" +
              std::string(99998, '\xE0') + "-\xE1\n";
     }},
    // The output is gathered in blocks of 1 MiB: the last line, without its line end, sorts
    // first and with the line after it fills the first block to the byte, beside which its
    // CR LF goes.
    {"a block of output filled to the byte by a last line without its line end",
     [] {
       std::mt19937 rng(9);
       std::string s;
       for (int i = 0; i < 20000; ++i) {
         s += '\xE1';
         s += random_letters(rng, 61) + "\r\n";
       }
       return s + std::string((std::size_t{1} << 20) - 64, '\xE0');
     },
     nullptr},
    {"100,000 lines of 127 bytes",
     [] {
       std::mt19937 rng(1);
       std::string s;
       for (int i = 0; i < 100000; ++i)
         s += std::string(100, '\xE0') + random_letters(rng, 27) + "\n";
       return s;
     },
     nullptr},
    {"more than 100,000 lines",
     [] {
       std::mt19937 rng(2);
       std::string s;
       for (int i = 0; i < 250000; ++i) {
         s += random_letters(rng, rng() % 4) + (rng() % 4 ? "" : "-") + (rng() % 3 ? "\n" : "\r\n");
       }
       return s;
     },
     nullptr},
    // Hostile input.
    {"every byte in every position, first line LF", [] { return every_byte_everywhere(false); },
     nullptr},
    {"every byte in every position, first line CR LF", [] { return every_byte_everywhere(true); },
     nullptr},
    {"the program itself as input", [] { return file_bytes(A_SORT_PATH); }, nullptr},
    {"a line of 100 MB",
     [] {
       return cp1251("я\n") + std::string(1000, '\xE0') + cp1251("б\n") +
              std::string(100'000'000, '\xE0');
     },
     [] {
       return std::string(100'000'000, '\xE0') + "\n" + std::string(1000, '\xE0') +
              cp1251("б\nя\n");
     }},
    {"ten million empty lines",
     [] { return cp1251("б\n") + std::string(10'000'000, '\n') + cp1251("а"); },
     [] { return std::string(10'000'000, '\n') + cp1251("а\nб\n"); }},
    {"no line feed at all", without_line_feed, [] { return without_line_feed() + "\n"; }},
    {"CR-only line ends are one line", [] { return cp1251("яблоко\rавиа\rжаба\r"); },
     [] { return cp1251("яблоко\rавиа\rжаба\r\n"); }},
    // UTF-8 input, written here as it is.
    {"UTF-8 dictionary order", [] { return "жаба\nёлка\nавиабаза\nавиа-\nЕжевика\nавиа\n"s; },
     [] { return "авиа\nавиа-\nавиабаза\nЕжевика\nёлка\nжаба\n"s; }},
    {"UTF-8 decomposed Ё and Й", [] { return "йод\nи\xCC\x86ога\nе\xCC\x88ж\nежи\nиюнь\n"s; },
     [] { return "ежи\nе\xCC\x88ж\nиюнь\nи\xCC\x86ога\nйод\n"s; }},
    {"UTF-8 characters that end the key", [] { return "аґ\nаа\nа–я\nа\u00A0я\nа-\n"s; },
     [] { return "аґ\nа–я\nа\u00A0я\nа-\nаа\n"s; }},
    {"UTF-8 mixed line ends", [] { return "в\r\nб\nа"s; }, [] { return "а\r\nб\nв\r\n"s; }},
    {"byte order mark", [] { return "\xEF\xBB\xBFжаба\nавиа\n"s; },
     [] {
       return "\xEF\xBB\xBF"
              "авиа\nжаба\n"s;
     }},
    {"byte order mark alone", [] { return "\xEF\xBB\xBF"s; }, [] { return "\xEF\xBB\xBF"s; }},
    {"byte order mark and one line without line end",
     [] {
       return "\xEF\xBB\xBF"
              "б\r\nа"s;
     },
     [] {
       return "\xEF\xBB\xBF"
              "а\r\nб\r\n"s;
     }},
    // The line with the ill-formed byte is ordered as Windows-1251, as «Р°яЏ».
    {"byte order mark and ill-formed bytes",
     [] {
       return "\xEF\xBB\xBF"
              "аб\nа\xFFя\nа\n"s;
     },
     [] {
       return "\xEF\xBB\xBF"
              "а\nаб\nа\xFFя\n"s;
     }},
    // One stray byte before the UTF-8 text, or after it, does not make it Windows-1251.
    {"UTF-8 after a Latin-1 line", [] { return "caf\xE9\nжаба\nёлка\nавиа\nЕжевика\n"s; },
     [] { return "caf\xE9\nавиа\nЕжевика\nёлка\nжаба\n"s; }},
    // A line that is no UTF-8 is ordered as Windows-1251 (0xE9 is й).
    {"UTF-8 before a stray byte", [] { return "жаба\nёлка\nавиа\nЕжевика\n\xE9"s; },
     [] { return "авиа\nЕжевика\nёлка\nжаба\n\xE9\n"s; }},
    // A character cut off by the end is an ill-formed sequence, as for each line: it weighs
    // against UTF-8. ѣ, no Russian letter, is a line read in the input's encoding: in UTF-8 a
    // character that ends the key, in Windows-1251 С and a sign (П is 0xCF).
    {"UTF-8 as many well-formed as cut off", [] { return "ѣ\n\xCF"s; },
     [] { return "\xCF\nѣ\n"s; }},
    {"UTF-8 one well-formed more than cut off", [] { return "ѣѣ\n\xCF"s; },
     [] { return "ѣѣ\n\xCF\n"s; }},
    {"Windows-1251 ending in a letter that could begin a character", [] { return cp1251("Сё\nП"); },
     [] { return cp1251("П\nСё\n"); }},
    {"Windows-1251 that begins with ASCII",
     [] { return "Latin\nabc 123\n" + cp1251("жаба\nавиа\n"); },
     [] { return "Latin\nabc 123\n" + cp1251("авиа\nжаба\n"); }},
    {"Windows-1251 whose first line is well-formed UTF-8", [] { return cp1251("Сё\nСа\n"); },
     [] { return cp1251("Са\nСё\n"); }},
    {"Windows-1251 past the window that tells UTF-8",
     [] {
       std::string s;
       for (int i = 0; i < 20000; ++i) s += i % 2 ? "ябл\n" : "ябл-\n";
       return s + cp1251("ябл\nа\n");
     },
     nullptr},
    {"100,000 UTF-8 lines",
     [] {
       std::mt19937 rng(3);
       std::string s;
       for (int i = 0; i < 100000; ++i) {
         s += utf8_of_cp1251(random_letters(rng, rng() % 30)) + (rng() % 5 ? "" : "-") +
              (rng() % 4 ? "\n" : "\r\n");
       }
       return s;
     },
     nullptr},
    // Each line that is not well-formed UTF-8 is ordered as Windows-1251: a Windows-1251 list
    // appended to a UTF-8 one, and Windows-1251 lines pasted into it, large enough for runs
    // where memory is short.
    {"Windows-1251 lines appended to and pasted into UTF-8",
     [] {
       std::mt19937 rng(5);
       std::string s;
       constexpr int lines = 130000;
       for (int i = 0; i < lines; ++i) {
         const std::string line = random_letters(rng, 1 + rng() % 30) + (rng() % 5 ? "" : "-");
         const bool windows_1251 = i * 5 >= lines * 4 || rng() % 9 == 0;
         s += (windows_1251 ? line : utf8_of_cp1251(line)) + (rng() % 4 ? "\n" : "\r\n");
       }
       return s;
     },
     nullptr},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, WritesTheLinesSorted) {
  const std::string input = GetParam().input();
  const std::optional<RunsCheck> runs = runs_check();
  if (runs && input.size() <= runs->above) GTEST_SKIP() << "sorted in memory, not in runs";
  // The model once for the case: its bytes, and the input's lines they must hold.
  const std::string expected = model_output(input);
  const std::vector<std::string> lines = model_lines(input);
  const std::string mark = reference_bom(input);
  if (GetParam().expected) {
    const std::string own = GetParam().expected();
    ASSERT_EQ(windows_text_mode() ? reference_sort(input) : expected, own)
        << "the model disagrees with the case";
    if (windows_text_mode() && (input.empty() || input.back() != '\r')) {
      ASSERT_EQ(expected, with_cr_lf(own)) << "the text mode model disagrees with the case";
    }
  }
  // An output equal to the model's holds the input's lines if the model's does.
  expect_same_lines(lines, expected, mark);
  // A file is read into a block of its size; a pipe into one that grows.
  for (const In in : {In::file, In::pipe}) {
    std::optional<FolderWatch> temp_files;
    if (runs) temp_files.emplace(runs->dir);
    const Result r = run_program({.input = input, .in = in});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (runs) {
      EXPECT_GT(temp_files->created(), 0u) << "no temporary file made";
      EXPECT_TRUE(std::filesystem::is_empty(runs->dir)) << "temporary files left in " << runs->dir;
    }
    EXPECT_TRUE(r.out == expected)
        << "output differs (" << r.out.size() << " bytes, expected " << expected.size() << ")"
        << (in == In::pipe ? " from a pipe" : "");
    if (r.out != expected) expect_same_lines(lines, r.out, mark);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                           std::string name = param_info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(Errors, StandardInputIsADirectory) {
  const Result r = run_program({.input = "", .in = In::directory});
  EXPECT_EQ(r.status, 2);
  const std::string message = "a_sort: cannot read standard input: "s;
  if (windows_text_mode()) {
    // Windows itself cannot give a directory as standard input; wine hands one over and the
    // C runtime reports its own reason (EINVAL there), so only the message's form is fixed.
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.ends_with("\r\n")) << r.err;
  } else {
    EXPECT_EQ(r.err, message + std::strerror(EISDIR) + "\n");
  }
  EXPECT_EQ(r.out, "");
}

TEST(Errors, StandardOutputIsFull) {
  const Result r = run_program({.input = cp1251("б\nа\n"), .out = Out::full});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            as_written("a_sort: cannot write standard output: "s + std::strerror(ENOSPC) + "\n"));
}

// Arguments change neither the output nor the status; one line on standard error says so.
TEST(Errors, ArgumentsAreIgnoredWithOneLineSayingSo) {
  const std::vector<std::vector<std::string>> arguments = {
      {"words.txt"}, {"-r", "--help", "x"}, {""}};
  for (const std::vector<std::string>& args : arguments) {
    for (const In in : {In::file, In::pipe}) {
      const Result r = run_program({.input = cp1251("б\nа\n"), .in = in, .args = args});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(
          r.err,
          as_written("a_sort: arguments are ignored; the lines are read from standard input\n"));
      EXPECT_EQ(r.out, windows_text_mode() ? cp1251("а\r\nб\r\n") : cp1251("а\nб\n"));
    }
  }
}

}  // namespace
}  // namespace a_sort::testing
