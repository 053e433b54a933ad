// libFuzzer target: any bytes as a run file.
#include <cstdint>
#include <cstdlib>

#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!regsim::fuzz::run_file_holds(std::string_view(reinterpret_cast<const char*>(data), size))) std::abort();
  return 0;
}
