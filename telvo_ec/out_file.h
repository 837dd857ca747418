#pragma once
// Files the exports write: created or truncated, buffered, closed on every path.
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace telvo_ec {

// Makes the folder (not its parents); an existing folder is fine. Errors as tvo::throw_os_error gives them.
void make_folder(const std::filesystem::path& path);

// An output file. Bytes go through the stream's buffer; large blocks pass straight to the file. The
// destructor closes a file that is still open, so what was written stays when an error leaves early.
class OutFile {
 public:
  explicit OutFile(const std::filesystem::path& path);
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  void write(std::string_view bytes);
  // Flushes and closes; throws when that fails.
  void close();

 private:
  std::FILE* file_;
  std::filesystem::path path_;
};

}  // namespace telvo_ec
