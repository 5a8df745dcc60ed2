// Orders Windows-1251 words with the installed a_sort::collation, through both forms of
// compare, and checks the order against the one the filter gives them.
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
  std::puts(ok ? "consumer: the installed collation orders as expected" : "consumer: wrong order");
  return ok ? 0 : 1;
}
