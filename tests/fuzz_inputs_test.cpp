// The fuzzers' seed inputs and every crash they ever found, kept as
// regression cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "properties.h"

namespace {

// Replays stored inputs through the property checks as ordinary tests. inputs() gathers one
// target's paths from its corpus directory and the shared crashes directory, read_file() returns
// each file's bytes unaltered, and a property that fails is reported with the path that broke it.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::filesystem::path> inputs(const std::string& target) {
  const std::filesystem::path root = REGSIM_SOURCE_DIR "/fuzz";
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(root / "corpus" / target)) found.push_back(entry.path());
  for (const auto& entry : std::filesystem::directory_iterator(root / "crashes")) {
    // The dash ends the target's name, so a crash file counts for run_file only when it starts
    // with "run_file-".
    if (entry.path().filename().string().starts_with(target + "-")) found.push_back(entry.path());
  }
  return found;
}

TEST(FuzzInputs, RunFileProperties) {
  const auto files = inputs("run_file");
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) EXPECT_TRUE(regsim::fuzz::run_file_holds(read_file(f))) << f;
}

TEST(FuzzInputs, NumberTextProperties) {
  const auto files = inputs("parse_number");
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) EXPECT_TRUE(regsim::fuzz::number_text_holds(read_file(f))) << f;
}

}  // namespace
