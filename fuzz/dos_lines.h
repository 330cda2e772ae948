// What a reader of DOS text should see in a file, worked out the plain way
// on std::string, for the fuzz targets to compare the text-file layer with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// The lines of the data: each ends at a CR (an LF right after it belongs to
// the line end), the data ends at a Ctrl-Z; each is cut to capacity.
inline std::vector<std::string> ModelLines(const std::string& data, std::size_t capacity) {
  std::string text = data.substr(0, data.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t cr = text.find('\r', at);
    std::size_t end = cr == std::string::npos ? text.size() : cr;
    lines.push_back(text.substr(at, std::min(end - at, capacity)));
    at = end + 1;
    if (cr != std::string::npos && at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}
