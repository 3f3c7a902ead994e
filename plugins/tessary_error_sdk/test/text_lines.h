// Splits a text into its lines, without the line feeds.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tessary_error_sdk {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace tessary_error_sdk
