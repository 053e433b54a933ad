#pragma once

#include <fstream>
#include <string>

// A field of /proc/self/status in KiB, e.g. "VmRSS:" (now) or "VmHWM:" (peak).
inline long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  }
  return -1;
}

// Starts the peak ("VmHWM:") afresh from the present RSS, so a peak read
// later belongs to what ran in between.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }
