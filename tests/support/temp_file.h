// Files written for one test, removed when the test object goes.
#pragma once

#include <string>
#include <string_view>

namespace qumbra::test {

// Replaces each "\n" not preceded by "\r" with CR LF, as tone files need.
std::string Crlf(std::string_view text);

class TempFile {
 public:
  // Writes the bytes exactly as given to a fresh file in a private folder.
  explicit TempFile(std::string_view bytes, std::string_view name = "file.dat");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace qumbra::test
