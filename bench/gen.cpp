// a_sort_gen KIND COUNT [SEED [WORDS]]: writes benchmark input to standard output.
// KIND is realistic, equal, shared-prefix, equal-keys or latin (COUNT lines), their short-line
// forms short, short-shared-prefix and short-latin (COUNT lines of 10 to 40 bytes), or
// long-line (one line of COUNT bytes). WORDS is a Windows-1251 word list, one word a line; without
// it, or when it holds no usable word, words are made from syllables.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "generator.hpp"

namespace {

int usage() {
  std::fputs(
      "usage: a_sort_gen realistic|equal|shared-prefix|equal-keys|latin|short|"
      "short-shared-prefix|short-latin|long-line COUNT "
      "[SEED [WORDS]]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace a_sort::bench;
  if (argc < 3 || argc > 5) return usage();
  const std::string_view kind = argv[1];
  const auto count = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
  Rng rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
  std::vector<std::string> words;
  if (argc > 4) words = load_words(argv[4]);
  if (words.empty()) words = pseudo_words(rng, 60000);

  std::string out;
  if (kind == "realistic") {
    out.reserve(count * 24);
    realistic(out, words, rng, count);
  } else if (kind == "equal") {
    all_equal(out, count);
  } else if (kind == "shared-prefix") {
    shared_prefix(out, words, rng, count, 120, 127);
  } else if (kind == "short") {
    short_realistic(out, words, rng, count);
  } else if (kind == "short-shared-prefix") {
    shared_prefix(out, words, rng, count, 24, 31);
  } else if (kind == "short-latin") {
    short_latin(out, rng, count);
  } else if (kind == "equal-keys") {
    equal_keys(out, count);
  } else if (kind == "latin") {
    latin(out, rng, count);
  } else if (kind == "long-line") {
    long_line(out, words, rng, count);
  } else {
    return usage();
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::perror("a_sort_gen: cannot write standard output");
    return 2;
  }
  return 0;
}
