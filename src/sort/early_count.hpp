// The first pass over the lines of an input that comes through a pipe, made on the bytes
// already read while the rest still comes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "facts/input_form.hpp"
#include "platform/threads.hpp"
#include "sort/plan.hpp"

namespace a_sort {

// Told of an input's bytes as they are read, on the reading thread; counts their lines (see
// sort_all) on a thread of its own, in run(), until the reader is done.
class EarlyCount {
 public:
  // The first `size` bytes at `block` are read, and stay as they are.
  void read(const char* block, std::size_t size) {
    handover_.change([&] {
      block_ = block;
      read_ = size;
    });
  }

  // move(), which may move the block and returns where it is then (null: it stays), called
  // while no line of it is being counted.
  template <class Move>
  void* moving(Move&& move) {
    void* moved = nullptr;
    handover_.when([&] { return !busy_; },
                   [&] {
                     moved = move();
                     if (moved) block_ = static_cast<const char*>(moved);
                   });
    return moved;
  }

  // The reader is done: the lines not counted yet are left to the sort, on every thread.
  void finish() {
    handover_.change([&] { finished_ = true; });
  }

  // Counts the lines as they come, until the reader is done.
  void run();

  // The pass, for the lines past the input's byte order mark, only when `input` was read
  // whole and the pass was made in the form decide_form finds for it; else empty.
  std::optional<Counted> result(std::string_view input, bool complete);

 private:
  std::size_t take(const char* block, std::size_t size);
  bool decide(const char* block, std::size_t size);

  Handover handover_;
  // Shared, under the handover's lock.
  const char* block_ = nullptr;
  std::size_t read_ = 0;
  bool busy_ = false;  // the counter reads the block
  bool finished_ = false;
  // The counter's own.
  bool failed_ = false;
  bool decided_ = false;
  std::size_t looked_ = 0;   // bytes the form was decided from
  std::size_t scanned_ = 0;  // past the counted lines, no LF up to here
  std::size_t bom_ = 0;
  Encoding encoding_ = Encoding::windows_1251;
  InputForm form_;  // as far as decided
  Counted counted_;
};

}  // namespace a_sort
