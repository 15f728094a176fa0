/*
 * Gives each test a throwaway file: a new private folder under the system's temporary directory
 * holds it, and the destructor deletes that folder with whatever was added to it.
 */
#include "support/temp_file.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace qumbra::test {

std::string Crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // "a\nb\r\n" gains one CR and becomes "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

TempFile::TempFile(std::string_view bytes, std::string_view name) {
  namespace fs = std::filesystem;
  static std::atomic<unsigned> counter{0};
  static const unsigned run = std::random_device{}();
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path dir = base / ("qumbra-test-" + std::to_string(run) + "-" + std::to_string(counter++));
    std::error_code ec;
    // False without an error means the name is taken; the loop then tries the next counter value.
    if (fs::create_directory(dir, ec)) {
      dir_ = dir.string();
      break;
    }
    if (ec) throw std::runtime_error("cannot create a temporary folder: " + ec.message());
  }
  path_ = (std::filesystem::path(dir_) / std::string(name)).string();
  std::ofstream out(path_, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path_);
}

TempFile::~TempFile() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace qumbra::test
