/*
 * Builds benchmark text in memory: the generators append lines to the caller's string, and any
 * randomness comes from the caller's engine, so the order of the draws is part of the result.
 * Adding, dropping or moving a draw changes what later ones produce. A word list has to come
 * first, from load_words or pseudo_words, and must not be empty. The realistic mixes wrap it in
 * Words and choose the shape of each line by one weighted draw; the short forms reuse the same
 * line makers and throw away lines of the wrong length.
 */
#include "generator.hpp"

#include <array>
#include <fstream>
#include <string_view>

#include "a_sort/collation.hpp"

namespace a_sort::bench {
namespace {

constexpr char yo_lower = '\xB8';
constexpr char yo_upper = '\xA8';

// n must not be 0, so the lists and tables drawn from need at least one entry.
std::size_t pick(Rng& rng, std::size_t n) { return static_cast<std::size_t>(rng() % n); }

bool chance(Rng& rng, unsigned percent) { return rng() % 100 < percent; }

// In Windows-1251 а to я (0xE0 to 0xFF) sit 0x20 above their capitals, so 0xE6 becomes 0xC6; ё
// lies outside that run and needs its own case. Other bytes stay as they are.
char upper(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0xE0) return static_cast<char>(b - 0x20);
  return c == yo_lower ? yo_upper : c;
}

// The word must not be empty: the 1 is a start position, and append throws when it lies past the
// end.
void append_capitalised(std::string& out, const std::string& word) {
  out += upper(word[0]);
  out.append(word, 1);
}

void append_upper(std::string& out, const std::string& word) {
  for (const char c : word) out += upper(c);
}

// Words with Ё are rare in the list but have their own place in the order, so they get
// lines of their own; a list without any gets Е turned into Ё.
class Words {
 public:
  // Keeps a reference to the list, which must outlive this object, and notes the index of each
  // word with a lower-case ё once, so that with_yo need not search for every line.
  explicit Words(const std::vector<std::string>& words) : words_(words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i].find(yo_lower) != std::string::npos) with_yo_.push_back(i);
    }
  }

  const std::string& any(Rng& rng) const { return words_[pick(rng, words_.size())]; }

  // A shorter word, so that phrases and prose stay near the average line length.
  const std::string& short_one(Rng& rng) const {
    const std::string* best = &any(rng);
    // At most one redraw, and its result stands even when it is longer than 9 bytes too.
    for (int i = 0; i < 1 && best->size() > 9; ++i) best = &any(rng);
    return *best;
  }

  std::string with_yo(Rng& rng) const {
    if (!with_yo_.empty()) return words_[with_yo_[pick(rng, with_yo_.size())]];
    std::string word = any(rng);
    // The first е (0xE5) is changed, or the first letter when the word has none, so the result
    // holds a ё either way.
    const std::size_t e = word.find('\xE5');
    word[e == std::string::npos ? 0 : e] = yo_lower;
    return word;
  }

 private:
  const std::vector<std::string>& words_;
  std::vector<std::size_t> with_yo_;
};

constexpr std::array<std::string_view, 12> grammar_tails = {
    ", -\xE0, \xEC.",              // , -а, м.
    ", -\xE8, \xE6.",              // , -и, ж.
    ", -\xFF, \xF1\xF0.",          // , -я, ср.
    ", -\xE0\xFF, -\xEE\xE5",      // , -ая, -ое
    ", \xED\xE5\xF1\xEA\xEB.",     // , нескл.
    " (\xF3\xF1\xF2\xE0\xF0.)",    //  (устар.)
    ", -\xF3\xFE, -\xE5\xF8\xFC",  // , -ую, -ешь
    ", -\xEE\xE2, \xEC\xED.",      // , -ов, мн.
    " \xF1\xEC. ",                 //  см. (a cross-reference follows)
    "1, -\xE0, \xEC.",             // a numbered homonym
    ", \xF0\xE0\xE7\xE3.",         // , разг.
    "\t\xEC.",                     // a tab before the label
};

constexpr std::array<std::string_view, 6> prose_marks = {", ", ". ", "! ", "? ", " \x97 ", "; "};

void headword(std::string& out, const Words& words, Rng& rng) {
  const std::string_view tail = grammar_tails[pick(rng, grammar_tails.size())];
  out += words.any(rng);
  out += tail;
  // Only the cross-reference tail ends in a space, and it needs a word to point to. realistic_line
  // adds tails without this step, so its lines may end in that space.
  if (tail.back() == ' ') out += words.short_one(rng);
}

void prose(std::string& out, const Words& words, Rng& rng) {
  append_capitalised(out, words.short_one(rng));
  const std::size_t count = 2 + pick(rng, 4);
  for (std::size_t i = 0; i < count; ++i) {
    out += chance(rng, 30) ? prose_marks[pick(rng, prose_marks.size())] : " ";
    out += words.short_one(rng);
  }
  out += chance(rng, 80) ? "." : "...";
}

void realistic_line(std::string& out, const Words& words, Rng& rng) {
  // One draw from 0 to 99 picks the shape, and the limits below are cumulative: about 36 lines in
  // 100 are headwords, 16 bare words, and so on to 14 of prose. A draw of 61 is past 60 but under
  // 64 and gives an upper-case word. Moving a limit changes the shares on both sides of it.
  const auto kind = rng() % 100;
  if (kind < 36) {
    headword(out, words, rng);
  } else if (kind < 52) {
    out += words.any(rng);
  } else if (kind < 60) {
    append_capitalised(out, words.any(rng));
    if (chance(rng, 40)) out += grammar_tails[pick(rng, grammar_tails.size())];
  } else if (kind < 64) {
    append_upper(out, words.any(rng));
  } else if (kind < 70) {
    const std::string word = words.with_yo(rng);
    if (chance(rng, 30)) {
      append_capitalised(out, word);
    } else {
      out += word;
    }
    if (chance(rng, 50)) out += grammar_tails[pick(rng, grammar_tails.size())];
  } else if (kind < 78) {
    out += words.any(rng);
    out += ' ';
    out += words.any(rng);
  } else if (kind < 86) {
    // Compounds, prefixes that end in a hyphen, and a space inside a word.
    out += words.short_one(rng);
    const auto shape = rng() % 3;
    if (shape == 0) {
      out += '-';
      out += words.short_one(rng);
    } else if (shape == 1) {
      out += '-';
    } else {
      out += " -";
      out += words.short_one(rng);
    }
  } else {
    prose(out, words, rng);
  }
  out += '\n';
}

void latin_line(std::string& out, Rng& rng) {
  constexpr std::string_view consonants = "bcdfghklmnprstvz";
  constexpr std::string_view vowels = "aeiou";
  // One to five words of one to three two-letter syllables make 3 to 35 bytes with the LF, so
  // short_latin redraws only lines that are too short.
  const std::size_t count = 1 + pick(rng, 5);
  for (std::size_t w = 0; w < count; ++w) {
    if (w > 0) out += ' ';
    const std::size_t syllables = 1 + pick(rng, 3);
    for (std::size_t s = 0; s < syllables; ++s) {
      out += consonants[pick(rng, consonants.size())];
      out += vowels[pick(rng, vowels.size())];
    }
  }
  out += '\n';
}

// Lines of `make` drawn again until one is short_min to short_max bytes long with its LF.
template <typename Make>
void short_lines(std::string& out, Rng& rng, std::size_t lines, Make make) {
  // `make` has to add the LF itself, since the limits count it, and must be able to hit the range
  // or the loop never ends. Rejected lines use up draws as well.
  std::string line;
  for (std::size_t i = 0; i < lines; ++i) {
    do {
      line.clear();
      make(line, rng);
    } while (line.size() < short_min || line.size() > short_max);
    out += line;
  }
}

}  // namespace

std::vector<std::string> load_words(const char* path) {
  std::vector<std::string> words;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    bool letters = !line.empty();
    for (const char c : line) letters = letters && letter_value(static_cast<unsigned char>(c)) != 0;
    if (letters) words.push_back(std::move(line));
  }
  return words;
}

std::vector<std::string> pseudo_words(Rng& rng, std::size_t count) {
  // бвгджзклмнпрстхцчш and аеиоуыюяё: common enough letters to look like Russian.
  constexpr std::string_view consonants =
      "\xE1\xE2\xE3\xE4\xE6\xE7\xEA\xEB\xEC\xED\xEF\xF0\xF1\xF2\xF5\xF6\xF7\xF8";
  constexpr std::string_view vowels = "\xE0\xE5\xE8\xEE\xF3\xFB\xFE\xFF\xB8";
  std::vector<std::string> words;
  words.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string word;
    // Two to six syllables of two bytes and an optional closing consonant give 4 to 13 bytes.
    // Repeated words are not removed.
    const std::size_t syllables = 2 + pick(rng, 5);
    for (std::size_t s = 0; s < syllables; ++s) {
      word += consonants[pick(rng, consonants.size())];
      word += vowels[pick(rng, vowels.size())];
    }
    if (chance(rng, 50)) word += consonants[pick(rng, consonants.size())];
    words.push_back(std::move(word));
  }
  return words;
}

void realistic(std::string& out, const std::vector<std::string>& words, Rng& rng,
               std::size_t lines) {
  const Words pool(words);
  for (std::size_t i = 0; i < lines; ++i) realistic_line(out, pool, rng);
}

void all_equal(std::string& out, std::size_t lines) {
  for (std::size_t i = 0; i < lines; ++i) out += "\xE0\xE1\xE0\xE6\xF3\xF0, -\xE0, \xEC.\n";
}

void shared_prefix(std::string& out, const std::vector<std::string>& words, Rng& rng,
                   std::size_t lines, std::size_t prefix_size, std::size_t line_size) {
  std::string prefix;
  while (prefix.size() < prefix_size) prefix += words[pick(rng, words.size())] + ' ';
  // The prefix is drawn once for all lines and cut to size, even inside a word. With sizes 120 and
  // 127 each line then gets 7 letters of its own and takes 128 bytes with its LF.
  prefix.resize(prefix_size);
  for (std::size_t i = 0; i < lines; ++i) {
    out += prefix;
    // Only the last letters differ; every byte is part of the key.
    for (std::size_t k = prefix_size; k < line_size; ++k) {
      out += static_cast<char>(0xE0 + pick(rng, 32));
    }
    out += '\n';
  }
}

void equal_keys(std::string& out, std::size_t lines) {
  for (std::size_t i = 1; i <= lines; ++i) {
    out += "\xF1\xEB\xEE\xE2\xEE (";
    out += std::to_string(i);
    out += ")\n";
  }
}

void latin(std::string& out, Rng& rng, std::size_t lines) {
  for (std::size_t i = 0; i < lines; ++i) latin_line(out, rng);
}

void short_realistic(std::string& out, const std::vector<std::string>& words, Rng& rng,
                     std::size_t lines) {
  const Words pool(words);
  short_lines(out, rng, lines,
              [&pool](std::string& line, Rng& r) { realistic_line(line, pool, r); });
}

void short_latin(std::string& out, Rng& rng, std::size_t lines) {
  short_lines(out, rng, lines, latin_line);
}

void long_line(std::string& out, const std::vector<std::string>& words, Rng& rng,
               std::size_t bytes) {
  if (bytes == 0) return;
  // `end` is where the LF goes. For an empty `out` and 10 bytes it is 9: words are added until at
  // least 9 bytes are there, the surplus is cut, perhaps inside a word, and the LF makes 10. With
  // 0 bytes the subtraction would wrap around, hence the early return.
  const std::size_t end = out.size() + bytes - 1;
  out.reserve(end + 1);
  while (out.size() < end) {
    out += words[pick(rng, words.size())];
    out += ' ';
  }
  out.resize(end);
  out += '\n';
}

}  // namespace a_sort::bench
