// The machine's own scaling, to divide a_sort's by: a fixed amount of integer arithmetic
// (a xorshift loop that touches no memory) split evenly over THREADS threads. Its wall on 8
// CPUs against 2 is the best any program can do there on the same CPUs, with the other work
// on the machine and the host's share taken out of the figure alike.
//
//   a_sort_scale_probe THREADS     prints the wall seconds of the loop
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// About a second on two CPUs: long beside the start of the threads, short beside a round.
constexpr std::uint64_t total_steps = 500'000'000;

std::uint64_t spin(std::uint64_t steps, std::uint64_t seed) {
  std::uint64_t x = seed;
  std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < steps; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    sum += x;
    // Keeps the compiler from folding or vectorising the loop away.
    __asm__ volatile("" : "+r"(x), "+r"(sum));
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  const long threads = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (threads < 1 || threads > 1024) {
    std::fputs("usage: a_sort_scale_probe THREADS\n", stderr);
    return 2;
  }
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(threads));
  std::vector<std::thread> crew;
  const auto start = std::chrono::steady_clock::now();
  for (long t = 0; t < threads; ++t) {
    crew.emplace_back([&sums, t, threads] {
      sums[static_cast<std::size_t>(t)] = spin(total_steps / static_cast<std::uint64_t>(threads),
                                               static_cast<std::uint64_t>(t) + 1);
    });
  }
  for (auto& thread : crew) thread.join();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  std::uint64_t all = 0;
  for (const auto sum : sums) all ^= sum;
  std::printf("%.6f %llu\n", wall.count(), static_cast<unsigned long long>(all & 1));
  return 0;
}
