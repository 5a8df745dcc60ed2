// A plain model of the filter, sharing no code, table or constant with the program: tell the
// encoding, split by the line-end rules, decode each line to characters (Windows-1251 by its
// code page, UTF-8 strictly), key the characters by the alphabet written out here, stable
// sort, join.
#pragma once

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.hpp"

namespace a_sort::testing {

struct ReferenceLine {
  std::string content;  // what takes part in the order
  std::string written;  // the line with the line end it is written with
};

// A line as views of the input: its content, the line with its line end as it stands, and
// the line end it is written with when it has none.
struct ReferenceSpan {
  std::string_view content;
  std::string_view line;
  std::string_view added_end;
};

// Each line of `input`. A line ends at LF; with `cr_lf` a CR right before that LF belongs to
// the line end, and any other CR, also one that ends the input, to the line. A last line
// without a line end is written with LF, or CR LF when the first line ended in CR LF.
inline std::vector<ReferenceSpan> reference_spans(std::string_view input, bool cr_lf = true) {
  std::vector<ReferenceSpan> lines;
  const bool first_cr_lf = cr_lf && input.find("\r\n") != std::string_view::npos &&
                           input.find("\r\n") + 1 == input.find('\n');
  for (std::size_t i = 0; i < input.size();) {
    const std::size_t lf = input.find('\n', i);
    if (lf == std::string_view::npos) {
      lines.push_back({input.substr(i), input.substr(i), first_cr_lf ? "\r\n" : "\n"});
      break;
    }
    const bool cr = cr_lf && lf > i && input[lf - 1] == '\r';
    lines.push_back({input.substr(i, lf - i - (cr ? 1 : 0)), input.substr(i, lf + 1 - i), {}});
    i = lf + 1;
  }
  return lines;
}

// The same lines, as strings.
inline std::vector<ReferenceLine> reference_split(const std::string& input, bool cr_lf = true) {
  std::vector<ReferenceLine> lines;
  for (const ReferenceSpan& span : reference_spans(input, cr_lf)) {
    lines.push_back({std::string(span.content), std::string(span.line).append(span.added_end)});
  }
  return lines;
}

inline const std::string utf8_bom = "\xEF\xBB\xBF";

// The byte order mark `input` begins with, or nothing.
inline std::string reference_bom(const std::string& input) {
  return input.compare(0, utf8_bom.size(), utf8_bom) == 0 ? utf8_bom : "";
}

// Each line of `input` as it will be written (after the byte order mark, if any).
inline std::vector<std::string> reference_lines(const std::string& input, bool cr_lf = true) {
  std::vector<std::string> written;
  for (ReferenceLine& line : reference_split(input.substr(reference_bom(input).size()), cr_lf)) {
    written.push_back(std::move(line.written));
  }
  return written;
}

// One UTF-8 character of `s` at `i`, strictly decoded (no overlong forms, surrogates or
// code points above U+10FFFF).
struct Decoded {
  enum { ok, ill_formed, cut_off } status;
  char32_t code = 0;
  std::size_t size = 1;
};

inline Decoded decode_utf8(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return {Decoded::ok, c, 1};
  std::size_t more = 0;
  char32_t least = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    more = 1;
    least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    more = 2;
    least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    more = 3;
    least = 0x10000;
  } else {
    return {Decoded::ill_formed};
  }
  char32_t code = c & (0x3F >> more);
  for (std::size_t k = 1; k <= more; ++k) {
    if (i + k == s.size()) {
      // Cut off by the end: well-formed so far, unless what was read already rules it out.
      const char32_t lowest = code << 6 * (more - k + 1);
      const char32_t highest = lowest | ((char32_t{1} << 6 * (more - k + 1)) - 1);
      const bool possible =
          highest >= least && lowest <= 0x10FFFF && !(lowest >= 0xD800 && highest <= 0xDFFF);
      return {possible ? Decoded::cut_off : Decoded::ill_formed};
    }
    if ((byte(i + k) & 0xC0) != 0x80) return {Decoded::ill_formed};
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return {Decoded::ill_formed};
  }
  return {Decoded::ok, code, more + 1};
}

// UTF-8 when the input begins with the byte order mark, or when, among the characters that
// begin within 65536 bytes from its first byte above 0x7F on, the well-formed multi-byte
// ones outnumber the ill-formed sequences. An ill-formed sequence is the longest run of bytes
// from there that could still begin a character, one byte at least, a character cut off by
// the end of the input among them.
inline bool reference_is_utf8(const std::string& input) {
  if (!reference_bom(input).empty()) return true;
  std::size_t first = 0;
  while (first < input.size() && static_cast<unsigned char>(input[first]) < 0x80) ++first;
  std::size_t well_formed = 0;
  std::size_t ill_formed = 0;
  for (std::size_t i = first; i < input.size() && i < first + 65536;) {
    const Decoded d = decode_utf8(input, i);
    if (d.status == Decoded::cut_off) {
      ++ill_formed;
      break;
    }
    if (d.status == Decoded::ok) {
      if (d.size > 1) ++well_formed;
      i += d.size;
      continue;
    }
    ++ill_formed;
    std::size_t part = 1;
    // A view, not a copy: the whole-filter fuzzing runs this for every ill-formed byte.
    const std::string_view rest = std::string_view(input).substr(i);
    while (part < 4 && decode_utf8(rest.substr(0, part + 1), 0).status == Decoded::cut_off) ++part;
    i += part;
  }
  return well_formed > ill_formed;
}

// Whether `line` is well-formed UTF-8 to its last byte; a character cut off is not.
inline bool reference_well_formed(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const Decoded d = decode_utf8(line, i);
    if (d.status != Decoded::ok) return false;
    i += d.size;
  }
  return true;
}

// Whether `line` is UTF-8 of ASCII and Russian letters only, with one letter at least: the
// letters А to я, Ё and ё, and a combining diaeresis (U+0308) right after Е or е, a
// combining breve (U+0306) right after И or и, which make Ё, ё, Й, й.
inline bool reference_russian_utf8(std::string_view line) {
  bool letter = false;
  char32_t before = 0;  // the character before, when it was a letter without a mark
  for (std::size_t i = 0; i < line.size();) {
    const Decoded d = decode_utf8(line, i);
    if (d.status != Decoded::ok) return false;
    i += d.size;
    const char32_t c = d.code;
    if (c < 0x80) {
      before = 0;
    } else if ((c >= U'А' && c <= U'я') || c == U'Ё' || c == U'ё') {
      letter = true;
      before = c;
    } else if ((c == 0x308 && (before == U'Е' || before == U'е')) ||
               (c == 0x306 && (before == U'И' || before == U'и'))) {
      before = 0;
    } else {
      return false;
    }
  }
  return letter;
}

// Whether the line `content` (without its line end) of an input told as UTF-8 when
// `input_utf8`, else as Windows-1251, is read as UTF-8: in UTF-8 input every line but one
// that is not well-formed UTF-8, in Windows-1251 input only one that is UTF-8 of Russian
// letters (see reference_russian_utf8): lines pasted from a file in the other encoding.
inline bool reference_line_utf8(std::string_view content, bool input_utf8) {
  return input_utf8 ? reference_well_formed(content) : reference_russian_utf8(content);
}

// What stands in a line's characters for a byte that is no character (ill-formed UTF-8).
inline constexpr char32_t not_a_character = 0xFFFFFFFF;

// The characters of `line` up to its first 0 byte, where a line ends for the order: each
// Windows-1251 byte's, or the UTF-8 ones strictly decoded, each ill-formed byte as
// not_a_character. Into `chars`, which is reused so that a line costs no allocation.
inline void reference_chars(std::string_view line, bool utf8, std::u32string& chars) {
  const std::string_view content = line.substr(0, line.find('\0'));
  chars.clear();
  for (std::size_t i = 0; i < content.size();) {
    if (!utf8) {
      chars += cp1251_char(static_cast<unsigned char>(content[i++]));
      continue;
    }
    const Decoded d = decode_utf8(content, i);
    chars += d.status == Decoded::ok ? d.code : not_a_character;
    i += d.status == Decoded::ok ? d.size : 1;
  }
}

// The model's key of a line's characters, appended to `key`: a byte 'A' + place for each
// letter by its place in the alphabet (case folded; Е, е, И, и followed by U+0308 or U+0306
// as Ё, ё, Й, й), '-' for a final hyphen, nothing for spaces and inner hyphens; the first
// other character ends it. Keys compare as strings: shorter first, '-' before every letter.
inline void reference_key_of(const std::u32string& chars, std::string& key) {
  // The alphabet's places of the characters from U+0400 on, -1 for no letter: looked up for
  // every character the fuzzer makes, where a search of the alphabet took most of the model.
  constexpr char32_t first = 0x400;
  static const std::array<int, 0x60> places = [] {
    const std::u32string upper = U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    const std::u32string lower = U"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    std::array<int, 0x60> p;
    p.fill(-1);
    for (std::size_t i = 0; i < upper.size(); ++i) {
      p[upper[i] - first] = static_cast<int>(i);
      p[lower[i] - first] = static_cast<int>(i);
    }
    return p;
  }();
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    const char32_t next = i + 1 < chars.size() ? chars[i + 1] : 0;
    if ((c == U'Е' || c == U'е') && next == 0x308) {
      c = U'Ё';
      ++i;
    } else if ((c == U'И' || c == U'и') && next == 0x306) {
      c = U'Й';
      ++i;
    }
    const int place = c >= first && c - first < places.size() ? places[c - first] : -1;
    if (place >= 0) {
      key += static_cast<char>('A' + place);
    } else if (c == U'-') {
      if (i + 1 == chars.size()) key += '-';
    } else if (c != U' ') {
      return;
    }
  }
}

// The model's key of a Windows-1251 line, or of a UTF-8 one.
inline std::string reference_key(std::string_view line, bool utf8 = false) {
  std::u32string chars;
  reference_chars(line, utf8, chars);
  std::string key;
  reference_key_of(chars, key);
  return key;
}

inline std::string reference_key_utf8(std::string_view line) { return reference_key(line, true); }

// What a program reading in Windows text mode gets of the bytes `file`, short of text mode's
// end at the first Ctrl-Z (0x1A), which the Windows build does not take: each CR LF is one
// LF; any other CR stays, and so does every Ctrl-Z.
inline std::string text_mode_read(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

// The bytes a program writing `text` in Windows text mode puts out: each LF as CR LF.
inline std::string text_mode_write(const std::string& text) {
  std::string bytes;
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// A byte order mark goes first and is no part of the first line.
inline std::string reference_sort(const std::string& input, bool cr_lf = true) {
  // The keys lie in one buffer and positions are sorted rather than lines: the fuzzer runs
  // this for every input, and allocations cost most there.
  const bool utf8 = reference_is_utf8(input);
  const std::string bom = reference_bom(input);
  const std::vector<ReferenceSpan> lines =
      reference_spans(std::string_view(input).substr(bom.size()), cr_lf);
  std::u32string chars;
  std::string keys;
  std::vector<std::size_t> key_at;
  key_at.reserve(lines.size() + 1);
  for (const ReferenceSpan& line : lines) {
    key_at.push_back(keys.size());
    reference_chars(line.content, reference_line_utf8(line.content, utf8), chars);
    reference_key_of(chars, keys);
  }
  key_at.push_back(keys.size());
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The strings' order, by hand: the sanitizers and the fuzzer watch every memcmp and its
  // bytes.
  const auto before = [&](std::size_t a, std::size_t b) {
    std::size_t x = key_at[a];
    std::size_t y = key_at[b];
    for (; x < key_at[a + 1] && y < key_at[b + 1] && keys[x] == keys[y]; ++x, ++y) {
    }
    if (y == key_at[b + 1]) return false;
    return x == key_at[a + 1] ||
           static_cast<unsigned char>(keys[x]) < static_cast<unsigned char>(keys[y]);
  };
  std::stable_sort(order.begin(), order.end(), before);
  std::string out = bom;
  out.reserve(input.size() + 2);
  for (const std::size_t i : order) out.append(lines[i].line).append(lines[i].added_end);
  return out;
}

}  // namespace a_sort::testing
