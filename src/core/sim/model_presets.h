#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "sim/systems.h"

namespace regsim {

struct ModelPreset {
  std::string_view name;  // UTF-8, shown in the model-type menu
  PlantParams params;     // a, b, c, k
};

// Oscillatory, inertial and integrating plants, in menu order.
inline constexpr std::array<ModelPreset, 7> model_presets{{
    {"Oscylacyjny 1", {0.9, 1.0, 1.0, 1.0}},
    {"Oscylacyjny 2", {1.2, 0.5, 1.0, 0.8}},
    {"Inercyjny 1", {0.0, 2.0, 1.0, 1.0}},
    {"Inercyjny 2", {0.0, 1.5, 1.5, 0.9}},
    {"Inercyjny 3", {0.0, 1.0, 2.0, 1.2}},
    {"Całkujący 1", {0.0, 1.0, 0.0, 1.0}},
    {"Całkujący 2", {0.0, 2.0, 0.0, 0.8}},
}};

inline std::optional<PlantParams> find_preset(std::string_view name) {
  for (const auto& preset : model_presets) {
    if (preset.name == name) return preset.params;
  }
  return std::nullopt;
}

}  // namespace regsim
