#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace regsim {

// The three forms a Polish noun (with its adjective, if any) takes after a
// number, in the case the sentence needs: "Zapisano 1 próbkę", "2 próbki",
// "5 próbek", "22 próbki", "112 próbek".
struct PolishNoun {
  std::string_view one;   // 1
  std::string_view few;   // 2–4, 22–24, … but not 12–14
  std::string_view many;  // 0, 5–21, 25–31, …
};

// "próbkę", "próbki" or "próbek" after a number, in the accusative of
// "Zapisano …", "Wczytano …".
inline constexpr PolishNoun kSamples{"próbkę", "próbki", "próbek"};

// The form of `noun` that follows `count`.
std::string_view polish_form(std::uint64_t count, const PolishNoun& noun);

// The count and its noun: "22 próbki".
std::string polish_count(std::uint64_t count, const PolishNoun& noun);

}  // namespace regsim
