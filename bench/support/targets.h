#pragma once
// How a benchmark program states a performance target: one line per target, which make bench
// gathers into the summary table it ends with. A reference figure measured in the same run stands
// beside ours wherever one exists.
//
//   TARGET | <what> | <ours> | <reference> | <target> | met
//
// The last field is "met" or "MISSED"; a field that does not apply holds "-".

#include <cstdio>
#include <string>

namespace repository::bench {

inline void reportTarget(const std::string& what, const std::string& ours,
                         const std::string& reference, const std::string& target, bool met) {
  std::printf("TARGET | %s | %s | %s | %s | %s\n", what.c_str(), ours.c_str(), reference.c_str(),
              target.c_str(), met ? "met" : "MISSED");
  std::fflush(stdout);
}

// A figure with a unit, as the summary table shows it: "12.3 ms".
inline std::string figure(double value, const char* unit, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

}  // namespace repository::bench
