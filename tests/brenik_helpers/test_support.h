#pragma once
// Fixtures shared by the support library's tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brenik_helpers/log.h"
#include "platform/warnings.h"
#include "support/log_capture.h"
#include "support/read_back.h"

namespace test_support {

namespace fs = std::filesystem;

// A fresh temporary folder that is the working directory while the object lives.
class TempDir {
 public:
  TempDir() : old_(fs::current_path()) {
    std::string name = (fs::temp_directory_path() / "brenik-test-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
    fs::current_path(path_);
  }
  ~TempDir() {
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path old_, path_;
};

inline void write_file(const fs::path& p, std::string_view content) {
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Every test works in its own temporary folder and leaves no logger behind.
class FolderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    brenik_helpers::reset_loggers();
    platform::reset_shown_warnings();
  }
  TempDir dir_;
};

}  // namespace test_support
