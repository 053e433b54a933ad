#include "text/polish_count.h"

namespace regsim {

std::string_view polish_form(std::uint64_t count, const PolishNoun& noun) {
  if (count == 1) return noun.one;
  // The last digit decides, except in the teens: 12–14 take the many form.
  const std::uint64_t last = count % 10;
  const std::uint64_t last_two = count % 100;
  if (last >= 2 && last <= 4 && (last_two < 12 || last_two > 14)) return noun.few;
  return noun.many;
}

std::string polish_count(std::uint64_t count, const PolishNoun& noun) {
  return std::to_string(count) + " " + std::string(polish_form(count, noun));
}

}  // namespace regsim
