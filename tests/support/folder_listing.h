// The names in a folder, sorted and space separated: a temporary or a
// backup left behind shows here.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qumbra::test {

inline std::string Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

}  // namespace qumbra::test
