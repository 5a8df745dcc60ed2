// Orders Windows-1251 and UTF-8 words with the installed a_sort::collation, through both
// forms of compare and of compare_utf8, and checks the order against the one the filter
// gives them.
#include <a_sort/collation.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main() {
  // жаба, ёлка, авиабаза, авиа-, Ежевика, авиа, Latin, in Windows-1251.
  const std::vector<std::string> words = {"\xE6\xE0\xE1\xE0",
                                          "\xB8\xEB\xEA\xE0",
                                          "\xE0\xE2\xE8\xE0\xE1\xE0\xE7\xE0",
                                          "\xE0\xE2\xE8\xE0-",
                                          "\xC5\xE6\xE5\xE2\xE8\xEA\xE0",
                                          "\xE0\xE2\xE8\xE0",
                                          "Latin"};
  // Latin, авиа, авиа-, авиабаза, Ежевика, ёлка, жаба.
  const std::vector<std::string> expected = {"Latin",
                                             "\xE0\xE2\xE8\xE0",
                                             "\xE0\xE2\xE8\xE0-",
                                             "\xE0\xE2\xE8\xE0\xE1\xE0\xE7\xE0",
                                             "\xC5\xE6\xE5\xE2\xE8\xEA\xE0",
                                             "\xB8\xEB\xEA\xE0",
                                             "\xE6\xE0\xE1\xE0"};

  std::vector<std::string> by_view = words;
  std::stable_sort(by_view.begin(), by_view.end(), [](const std::string& a, const std::string& b) {
    return a_sort::compare(std::string_view(a), std::string_view(b)) < 0;
  });

  std::vector<const char*> by_qsort;
  for (const std::string& w : words) by_qsort.push_back(w.c_str());
  std::qsort(by_qsort.data(), by_qsort.size(), sizeof(const char*),
             [](const void* a, const void* b) {
               const void* line_a = *static_cast<const char* const*>(a);
               const void* line_b = *static_cast<const char* const*>(b);
               return a_sort::compare(line_a, line_b);
             });

  bool ok = by_view == expected;
  for (std::size_t i = 0; i < expected.size(); ++i) ok = ok && expected[i] == by_qsort[i];

  // The same words in UTF-8 (Ежевика with a decomposed Ё: Е and U+0308), by the UTF-8 forms.
  const std::vector<std::string> utf8 = {
      "\xD0\xB6\xD0\xB0\xD0\xB1\xD0\xB0",  "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0",
      "\xD0\xB0\xD0\xB2\xD0\xB8\xD0\xB0-", "\xD0\x95\xCC\x88\xD0\xB6",
      "\xD0\xB0\xD0\xB2\xD0\xB8\xD0\xB0",  "Latin"};
  // Latin, авиа, авиа-, Ёж, ёлка, жаба.
  const std::vector<std::size_t> utf8_order = {5, 4, 2, 3, 1, 0};
  std::vector<std::string> utf8_by_view = utf8;
  std::stable_sort(utf8_by_view.begin(), utf8_by_view.end(),
                   [](const std::string& a, const std::string& b) {
                     return a_sort::compare_utf8(std::string_view(a), std::string_view(b)) < 0;
                   });
  std::vector<const char*> utf8_by_qsort;
  for (const std::string& w : utf8) utf8_by_qsort.push_back(w.c_str());
  std::qsort(utf8_by_qsort.data(), utf8_by_qsort.size(), sizeof(const char*),
             [](const void* a, const void* b) {
               return a_sort::compare_utf8(*static_cast<const char* const*>(a),
                                           *static_cast<const char* const*>(b));
             });
  for (std::size_t i = 0; i < utf8_order.size(); ++i) {
    ok = ok && utf8_by_view[i] == utf8[utf8_order[i]] && utf8_by_qsort[i] == utf8[utf8_order[i]];
  }
  // ёлка's key is the one convert builds for it in Windows-1251.
  char key[16];
  char utf8_key[16];
  a_sort::convert("\xB8\xEB\xEA\xE0", key);
  a_sort::convert_utf8(utf8[1].c_str(), utf8_key);
  ok = ok && std::string(key) == utf8_key && std::string(key).size() == 4;
  std::puts(ok ? "consumer: the installed collation orders as expected" : "consumer: wrong order");
  return ok ? 0 : 1;
}
