// What the run-file code allocates, and what it does when allocating or
// starting a thread fails. This program replaces operator new to count the
// bytes in use and to fail on request, so it runs apart from the other tests.
#include <gtest/gtest.h>

#include <atomic>
#include <malloc.h>

#include <cstdlib>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "io/run_file.h"

namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};
// While set, every allocation on a thread other than this one fails.
std::atomic<bool> fail_elsewhere{false};
std::thread::id test_thread;

}  // namespace

// Out of line, so the compiler does not pair the malloc and free below with
// new and delete expressions it can see.
__attribute__((noinline)) void* operator new(std::size_t size) {
  if (fail_elsewhere && std::this_thread::get_id() != test_thread) throw std::bad_alloc();
  void* p = std::malloc(size);
  if (!p) throw std::bad_alloc();
  const std::size_t now = in_use += malloc_usable_size(p);
  std::size_t seen = peak;
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

__attribute__((noinline)) void operator delete(void* p) noexcept {
  if (!p) return;
  in_use -= malloc_usable_size(p);
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace regsim {
namespace {

// Bytes allocated at the worst moment of `work` beyond what was in use
// before it.
template <class Work>
std::size_t peak_during(Work work) {
  const std::size_t before = in_use;
  peak = before;
  work();
  return peak - before;
}

// A source handing out `text` as a file would, a few bytes short of what
// was asked, so pieces end anywhere.
RunFileSource source_of(const std::string& text) {
  return [&text, pos = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t n = std::min({size > 3 ? size - 3 : size, text.size() - pos});
    std::copy_n(text.data() + pos, n, buffer);
    pos += n;
    return static_cast<std::ptrdiff_t>(n);
  };
}

struct LongRecord {
  const char* name;
  std::string text;
  std::size_t rows;      // loaded rows, when the file is accepted
  std::size_t bad_line;  // or the line it is refused at
};

void PrintTo(const LongRecord& c, std::ostream* os) { *os << c.name; }

const std::string kMany(16 << 20, ';');

class LongRecordMemory : public ::testing::TestWithParam<LongRecord> {};

// A record's fields after the fifth used to be collected before being
// ignored: 16 MB of separators took 16 bytes of memory per byte of file.
TEST_P(LongRecordMemory, StaysFarBelowTheRecordLength) {
  const LongRecord& c = GetParam();
  RunFileRead read;
  const std::size_t whole = peak_during([&] { read = read_run_file(c.text); });
  ASSERT_EQ(read.error.has_value(), c.bad_line != 0);
  if (read.error) {
    EXPECT_EQ(read.error->line, c.bad_line) << read.error->reason;
  } else {
    EXPECT_EQ(read.series->size(), c.rows);
  }
  EXPECT_LT(whole, std::size_t{1} << 20) << "text read as a whole";

  RunFileRead streamed;
  const std::size_t pieces = peak_during([&] { streamed = read_run_file(source_of(c.text)); });
  EXPECT_EQ(streamed.error.has_value(), read.error.has_value());
  EXPECT_LT(pieces, std::size_t{5} << 20) << "text read a piece at a time (4 MiB)";
}

INSTANTIATE_TEST_SUITE_P(
    Files, LongRecordMemory,
    ::testing::Values(LongRecord{"header", kMany + "\n1;2;3;4;5\n", 1, 0},
                      LongRecord{"after_five_values", "h\n1;2;3;4;5" + kMany + "\n6;7;8;9;10\n", 2, 0},
                      LongRecord{"quoted_tail", "h\n1;2;3;4;5;\"" + kMany + "\n\"" + kMany + "\n", 1, 0},
                      LongRecord{"separators_only", "h\n1;2;3;4;5\n" + kMany + "\n", 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Threads that cannot be started, and workers that run out of memory.

// Enough rows for the text to be read and written in parallel parts.
RunSeries large_series() {
  RunSeries s;
  for (int i = 0; i < 200'000; ++i) s.push({i * 0.5, 1.0 / (i + 1), -i * 1e-3, 2.0, 0.25, 0});
  return s;
}

std::thread refuse_to_start(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST(RunFileThreads, WithoutThreadsEverythingRunsOnTheCallingThread) {
  const RunSeries s = large_series();
  const std::string text = write_run_file(s);
  std::string written;
  ASSERT_TRUE(write_run_file(
      s,
      [&written](std::string_view piece) {
        written.append(piece);
        return true;
      },
      refuse_to_start));
  EXPECT_EQ(written, text);
  RunFileReadOptions options;
  options.start_thread = refuse_to_start;
  const RunFileRead read = read_run_file(text, options);
  ASSERT_TRUE(read.series);
  EXPECT_EQ(write_run_file(*read.series), text);
}

class WorkerOutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no helper threads to fail";
    test_thread = std::this_thread::get_id();
  }
  void TearDown() override { fail_elsewhere = false; }
};

// A worker's std::bad_alloc used to escape its thread and end the program.
TEST_F(WorkerOutOfMemory, ReachesTheCaller) {
  const RunSeries s = large_series();
  // Values longer than the reader's small buffer make every part allocate.
  std::string text = "h\n";
  const std::string value = "0," + std::string(80, '0') + "1";
  for (int i = 0; i < 200'000; ++i) text += value + ";1;2;3;4\n";
  fail_elsewhere = true;
  EXPECT_THROW(read_run_file(text), std::bad_alloc);
  EXPECT_THROW(write_run_file(s, [](std::string_view) { return true; }), std::bad_alloc);
  fail_elsewhere = false;
  const RunFileRead read = read_run_file(text);
  ASSERT_TRUE(read.series) << "the same text reads once memory is there";
  EXPECT_EQ(read.series->size(), 200'000u);
}

}  // namespace
}  // namespace regsim
