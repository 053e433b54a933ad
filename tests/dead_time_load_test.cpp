#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "run.h"
#include "run_file.h"

namespace regsim {
namespace {

// FNV-1a over the bytes of a saved run: one number stands for every bit of
// every sample.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char ch : bytes) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

struct RecordedCase {
  const char* name;
  RunSettings settings;
  int ticks;
  std::uint64_t hash;  // of the run file these settings gave before dead time and load existed
};

void PrintTo(const RecordedCase& c, std::ostream* os) { *os << c.name; }

RunSettings saturating_pid() {
  RunSettings s;
  s.plant = {1.2, 0.5, 1.0, 0.8};
  s.closed_loop = true;
  s.pid = {30.0, 8.0, 2.0, -3.0, 3.0};
  s.setpoint = SetpointKind::Square;
  s.sp_base = 0.5;
  s.sp_amp = 2.0;
  s.sp_freq = 0.05;
  s.disturbance = true;
  s.disturbance_amp = 0.02;
  s.seed = 11;
  s.window = 1000.0;
  return s;
}

RunSettings on_off_inertial() {
  RunSettings s;
  s.plant = {0.0, 1.0, 2.0, 1.2};
  s.closed_loop = true;
  s.controller = ControllerKind::TwoPosition;
  s.two_position = {0.1, 0.3};
  s.setpoint = SetpointKind::Sine;
  s.sp_base = 0.5;
  s.sp_amp = 0.2;
  s.window = 1000.0;
  return s;
}

RunSettings open_loop_oscillatory() {
  RunSettings s;
  s.plant = {0.9, 1.0, 1.0, 1.0};
  s.setpoint = SetpointKind::Sine;
  s.sp_freq = 0.3;
  s.window = 1000.0;
  return s;
}

class RecordedRun : public ::testing::TestWithParam<RecordedCase> {};

// With no dead time, no load and no anti-windup the loop must compute what
// it computed before these settings existed: saved files compare byte for
// byte between versions.
TEST_P(RecordedRun, DefaultsReproduceTheRunBitForBit) {
  const RecordedCase& c = GetParam();
  regsim::Run run(c.settings);
  run.start();
  for (int i = 0; i < c.ticks; ++i) ASSERT_TRUE(run.record().recorded);
  EXPECT_EQ(fnv1a(write_run_file(run.series())), c.hash) << std::hex << fnv1a(write_run_file(run.series()));
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordedRun,
                         ::testing::Values(RecordedCase{"saturating_pid", saturating_pid(), 800, 0x7531640c25961e51ULL},
                                           RecordedCase{"on_off_inertial", on_off_inertial(), 600, 0x80e8cc192225171eULL},
                                           RecordedCase{"open_loop", open_loop_oscillatory(), 400, 0xf33746ab970d36b9ULL}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace regsim
