// Russian dictionary order for Windows-1251 lines, and for UTF-8 lines by the same rules:
// the collation contract.
//
// A line's collation key is the string of key bytes below, one per letter, in line order.
// Upper and lower case give the same key byte; Ё follows Е. Spaces and inner hyphens add
// nothing; a hyphen that is the line's last byte adds `key_final_hyphen`; the first byte of
// any other kind ends the key. A line ends at its first 0 byte. Keys compare as unsigned
// bytes, so shorter keys sort first. Nothing here allocates, keeps state or does I/O.
#pragma once

#include <string_view>

namespace a_sort {

inline constexpr unsigned char key_end = 0;
inline constexpr unsigned char key_final_hyphen = 45;
// А is key_first_letter, Ё follows Е, Я is key_last_letter; case does not matter.
inline constexpr unsigned char key_first_letter = 100;
inline constexpr unsigned char key_last_letter = 132;

// Key byte of a letter, or 0 when `byte` is no Russian letter.
unsigned char letter_value(unsigned char byte);

// Writes the key of the NUL-terminated `line` into `key`, which holds at least
// strlen(line) + 1 bytes. Every line byte writes one key byte (an other byte writes 0)
// except spaces and inner hyphens; a 0 terminator follows.
void convert(const char* line, char* key);

// Compares the NUL-terminated lines whose first bytes `a` and `b` point at: the sign of
// strcmp of their keys; walks only as far as the first difference. As a qsort comparison it
// sorts an array whose elements are the lines themselves, stored in place (char[N] rows);
// for an array of `const char*`, use compare_pointed.
int compare(const void* a, const void* b);

// qsort comparison for an array of `const char*`: `a` and `b` point at two elements, and
// the lines they point to are compared as by compare.
int compare_pointed(const void* a, const void* b);

// The same order for a line given as bytes; it ends at its first 0 byte, if any.
int compare(std::string_view a, std::string_view b);

// The same for UTF-8 lines, by characters: А–я, Ё and ё (also Е, е + U+0308 and И, и + U+0306)
// are the letters, U+0020 the space, U+002D the hyphen; any other character or ill-formed
// byte ends the key. A key built from a line's UTF-8 form equals the one built from its
// Windows-1251 form.

// convert for a UTF-8 line: writes its key, 0-terminated, into `key` (strlen(line) + 1 bytes).
void convert_utf8(const char* line, char* key);

// compare for two NUL-terminated UTF-8 lines; walks only as far as the first difference.
// As with compare, qsort's elements must be the lines themselves.
int compare_utf8(const void* a, const void* b);

// compare_pointed for UTF-8 lines: qsort comparison for an array of `const char*`.
int compare_utf8_pointed(const void* a, const void* b);

// compare_utf8 for UTF-8 lines given as bytes; each ends at its first 0 byte, if any.
int compare_utf8(std::string_view a, std::string_view b);

}  // namespace a_sort
