// Russian dictionary order for Windows-1251 lines.
//
// A line's collation key is the string of key bytes below, one per letter, in line order.
// Spaces and inner hyphens add nothing; a hyphen that is the line's last byte adds
// `key_final_hyphen`; the first byte of any other kind ends the key. A line ends at its
// first 0 byte. Keys compare as unsigned bytes, so shorter keys sort first.
#pragma once

#include <cstddef>
#include <cstdint>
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

// qsort comparison of two NUL-terminated lines: the sign of strcmp of their keys.
// Allocates nothing and walks only as far as the first difference.
int compare(const void* a, const void* b);

// The same order for a line given as bytes; it ends at its first 0 byte, if any.
int compare(std::string_view a, std::string_view b);

class KeyReader;
// The same order for what is left of two keys.
int compare(KeyReader a, KeyReader b);

inline constexpr std::size_t key_chunk_size = 12;

// Chunks count key bytes as symbols: 0 for key_end, 1 for key_final_hyphen, then the letters.
inline constexpr unsigned key_symbols = 35;
constexpr unsigned key_symbol(unsigned char key_byte) {
  return key_byte == key_end            ? 0u
         : key_byte == key_final_hyphen ? 1u
                                        : static_cast<unsigned>(key_byte - key_first_letter) + 2u;
}

// The first two symbols of a chunk as key_symbols × first + second.
constexpr unsigned chunk_pair(std::uint64_t chunk) {
  std::uint64_t rest = 2;  // the flag bit and the ten symbols after the pair
  for (std::size_t i = 2; i < key_chunk_size; ++i) rest *= key_symbols;
  return static_cast<unsigned>(chunk / rest);
}

// Where a line ends, besides at its first 0 byte and the end of its bytes.
enum class LineEnd : unsigned char {
  none,   // the bytes are the line's own
  lf,     // the line is followed by its LF in a larger buffer
  cr_lf,  // likewise, and a CR right before that LF belongs to the line end
};

// Yields the key bytes of a line one at a time, without building the key.
class KeyReader {
 public:
  KeyReader() = default;  // an empty line
  explicit KeyReader(std::string_view line)
      : p_(reinterpret_cast<const unsigned char*>(line.data())),
        end_(p_ + line.size()),
        line_end_(LineEnd::none) {}

  // The line starting at `line` inside a buffer that ends at `end`.
  KeyReader(const char* line, const char* end, LineEnd line_end)
      : p_(reinterpret_cast<const unsigned char*>(line)),
        end_(reinterpret_cast<const unsigned char*>(end)),
        line_end_(line_end) {}

  // The next key byte; key_end once the key has ended, and from then on.
  unsigned char next();

  // The next two key bytes as key_symbols × first + second (see key_symbol).
  unsigned next_pair();

  // The next key_chunk_size key bytes packed into one number that orders as they do
  // (a key that ends inside the chunk is padded with key_end); the low bit is set when
  // the key goes on after them.
  std::uint64_t next_chunk();

  // The first byte not read yet, or the byte that ended the key.
  const char* position() const { return reinterpret_cast<const char*>(p_); }

 private:
  friend int compare(KeyReader a, KeyReader b);
  bool at_line_end(const unsigned char* p) const;

  const unsigned char* p_ = nullptr;
  const unsigned char* end_ = nullptr;
  LineEnd line_end_ = LineEnd::none;
};

}  // namespace a_sort
