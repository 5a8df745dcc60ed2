// Seeded Windows-1251 input for the benchmarks: the same seed and word list give the same
// bytes on every machine, so runs on different days sort the same files.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace a_sort::bench {

// Only the raw engine output is used: the standard distributions differ between libraries.
using Rng = std::mt19937_64;

// Lower-case Russian words in Windows-1251, one per line of `path`; lines with any byte that
// is no Russian letter are left out. Empty when the file cannot be read.
std::vector<std::string> load_words(const char* path);

// Word-like strings built from syllables, for machines without a Russian word list.
std::vector<std::string> pseudo_words(Rng& rng, std::size_t count);

// Each appends `lines` lines, each ending in LF, to `out`.
// A dictionary-like mix averaging about 22 bytes a line: headwords with grammar tails,
// capitalised and upper-case words, words with Ё, phrases, compounds, prose.
void realistic(std::string& out, const std::vector<std::string>& words, Rng& rng,
               std::size_t lines);
// One line, over and over.
void all_equal(std::string& out, std::size_t lines);
// Lines of `line_size` bytes (and an LF) whose keys share their first `prefix_size` bytes.
void shared_prefix(std::string& out, const std::vector<std::string>& words, Rng& rng,
                   std::size_t lines, std::size_t prefix_size, std::size_t line_size);
// «слово (1)», «слово (2)», ...: one key, every line different.
void equal_keys(std::string& out, std::size_t lines);
// Latin text: every key is empty.
void latin(std::string& out, Rng& rng, std::size_t lines);
// Short lines, as users' word lists hold: short_min to short_max bytes with the LF.
inline constexpr std::size_t short_min = 10;
inline constexpr std::size_t short_max = 40;
// The realistic mix and the Latin text, each line drawn again until it is that short.
void short_realistic(std::string& out, const std::vector<std::string>& words, Rng& rng,
                     std::size_t lines);
void short_latin(std::string& out, Rng& rng, std::size_t lines);
// One line of Russian words and spaces, `bytes` long with its LF.
void long_line(std::string& out, const std::vector<std::string>& words, Rng& rng,
               std::size_t bytes);

}  // namespace a_sort::bench
