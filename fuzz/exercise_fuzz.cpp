// libFuzzer target: any bytes as an exercise file.
#include <cstdint>
#include <cstdlib>

#include "exercise_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (!regsim::fuzz::exercise_holds(bytes)) std::abort();
  return 0;
}
