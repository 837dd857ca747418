/*
 * Wraps a C stream so that a failed open, write or close is reported through tvo::throw_os_error
 * with the path, while the destructor closes without reporting; writes must come before close(),
 * which gives up the stream.
 */
#include "telvo_ec/out_file.h"

#include <cerrno>
#include <system_error>

#include "tvo/errors.h"

namespace telvo_ec {

void make_folder(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directory(path, ec);
  if (ec) tvo::throw_os_error(ec.value(), path);
}

OutFile::OutFile(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "wb")), path_(path) {
  if (file_ == nullptr) tvo::throw_os_error(errno, path_);
}

OutFile::~OutFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void OutFile::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) tvo::throw_os_error(errno, path_);
}

void OutFile::close() {
  std::FILE* f = file_;
  if (f == nullptr) return;
  // Cleared before fclose, because the stream is gone even when closing fails and the destructor
  // must not close it again.
  file_ = nullptr;
  if (std::fclose(f) != 0) tvo::throw_os_error(errno, path_);
}

}  // namespace telvo_ec
