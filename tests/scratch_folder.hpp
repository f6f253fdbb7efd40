// A scratch folder for the files a test writes and reads, removed with everything in it at the
// end; the whole of a file as text, and the lines of a text or of a file.
#pragma once

#include <stdlib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// The whole of a file as text.
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a text: split at each "\n", which is dropped (a "\r" before it stays).
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a file, as linesOf splits them.
inline std::vector<std::string> linesOfFile(const std::filesystem::path& p) {
  return linesOf(readFile(p));
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "scratch.XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }
  std::string read(const std::string& name) const { return readFile(path_ / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
  // The regular files directly in the folder with their contents, by name.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      if (e.is_regular_file()) found[e.path().filename().string()] = readFile(e.path());
    return found;
  }
  // The longest name a file in the folder may have.
  size_t longestName() const { return static_cast<size_t>(::pathconf(path_.c_str(), _PC_NAME_MAX)); }
  // Folders below the folder, created, making a path of `length` characters that ends in `tail`
  // (for names longer than a field of fixed width would hold).
  std::string deepPath(size_t length, const std::string& tail) const {
    std::string path;
    for (char letter = 'a'; length - path.size() - tail.size() > 60; ++letter)
      path += std::string(59, letter) + "/";
    std::filesystem::create_directories(path_ / path);
    return path + std::string(length - path.size() - tail.size(), 'z') + tail;
  }
  void copyIn(const std::filesystem::path& from, const std::string& name) const {
    std::filesystem::copy_file(from, path_ / name, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path_ / name, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write);
  }

private:
  std::filesystem::path path_;
};

}  // namespace testing_support
