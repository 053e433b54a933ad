// The window's reference actions when memory runs out. This program
// replaces operator new to refuse allocations beyond a budget, as a limited
// address space would, so it runs apart from the other widget tests.
#include <QAction>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <thread>

#include "gui_fixture.h"
#include "io/run_file.h"
#include "files/run_file_loader.h"

namespace {

// Bytes in use through operator new, and the most that may be.
std::atomic<std::ptrdiff_t> in_use{0};
std::atomic<std::ptrdiff_t> budget{PTRDIFF_MAX};
// Which threads the budget holds for.
enum class Limited { None, OtherThreads, AllThreads };
std::atomic<Limited> limited{Limited::None};
std::thread::id test_thread;

bool over_budget(std::ptrdiff_t now) {
  const Limited who = limited;
  if (who == Limited::None || now <= budget) return false;
  return who == Limited::AllThreads || std::this_thread::get_id() != test_thread;
}

}  // namespace

// Out of line, so the compiler does not pair the malloc and free below with
// new and delete expressions it can see.
__attribute__((noinline)) void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const auto bytes = static_cast<std::ptrdiff_t>(malloc_usable_size(p));
  if (over_budget(in_use += bytes)) {
    in_use -= bytes;
    std::free(p);
    throw std::bad_alloc();
  }
  return p;
}

__attribute__((noinline)) void operator delete(void* p) noexcept {
  if (!p) return;
  in_use -= static_cast<std::ptrdiff_t>(malloc_usable_size(p));
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// While it lives, at most `room` more bytes may be taken: on every thread,
// or (`others_only`) on all but the test's, so the window's own events go on.
class MemoryLimit {
 public:
  MemoryLimit(std::ptrdiff_t room, bool others_only) {
    test_thread = std::this_thread::get_id();
    budget = in_use + room;
    limited = others_only ? Limited::OtherThreads : Limited::AllThreads;
  }
  ~MemoryLimit() {
    limited = Limited::None;
    budget = PTRDIFF_MAX;
  }
  MemoryLimit(const MemoryLimit&) = delete;
  MemoryLimit& operator=(const MemoryLimit&) = delete;
};

constexpr std::ptrdiff_t kRoom = 8 << 20;

class OutOfMemory : public GuiTest {
 protected:
  // A run and a small reference kept from its start.
  void SetUp() override {
    GuiTest::SetUp();
    for (int i = 0; i < 10; ++i) series_to_edit(gui).push({0.5 * i, 1.0 * i, 2.0, 3.0, 4.0});
    action(gui, "Zachowaj jako odniesienie")->trigger();
    ASSERT_NE(reference_of(gui), nullptr);
  }

  // Grows the run to `samples` samples, far more than kRoom.
  void grow_run(int samples) {
    for (int i = static_cast<int>(series_of(gui).size()); i < samples; ++i) {
      series_to_edit(gui).push({0.5 * i, std::sin(0.001 * i), 2.0, 3.0, 4.0});
    }
  }

  std::pair<std::string, std::string> kept_data() const {
    return {regsim::write_run_file(series_of(gui)), regsim::write_run_file(*reference_of(gui))};
  }
};

// Copying a long run used to end the program with std::bad_alloc.
TEST_F(OutOfMemory, KeepingAReferenceRefusesAndKeepsTheOldOne) {
  grow_run(1'000'000);
  const auto before = kept_data();
  QCoreApplication::processEvents();
  {
    const MemoryLimit limit(kRoom, false);
    action(gui, "Zachowaj jako odniesienie")->trigger();
  }
  EXPECT_EQ(status(),
            "Za mało pamięci, aby zachować przebieg jako odniesienie; dotychczasowe odniesienie pozostało bez zmian.");
  EXPECT_EQ(kept_data(), before);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// Reading a reference larger than the memory left used to end the program
// with std::bad_alloc; "Wczytaj CSV" of the same file said so and went on.
TEST_F(OutOfMemory, ReadingAReferenceRefusesAndKeepsTheRunAndTheOldOne) {
  QTemporaryDir dir;
  reference_answer = dir.filePath("duzy.csv");
  {
    regsim::RunSeries file;
    for (int i = 0; i < 600'000; ++i) file.push({0.05 * i, std::cos(0.01 * i), 1.0, 0.5, 1.0});
    write_all(reference_answer, QByteArray::fromStdString(regsim::write_run_file(file)));
  }
  const auto before = kept_data();
  QCoreApplication::processEvents();
  {
    // The dialog and the start of the read on the window's thread; the read
    // itself wherever it happens.
    MemoryLimit limit(kRoom, false);
    action(gui, "Wczytaj odniesienie")->trigger();
  }
  {
    const MemoryLimit limit(kRoom, true);
    ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  }
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], "Błąd odczytu: Za mało pamięci, aby wczytać plik " + reference_answer +
                           ".\nDotychczasowe odniesienie pozostało bez zmian.");
  EXPECT_EQ(kept_data(), before);
}

}  // namespace
