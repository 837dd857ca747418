#pragma once
// Fixtures shared by the support library's tests.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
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

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& p, std::string_view content) {
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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

// Records what reaches the root logger as "LEVEL|message" lines.
class RootLogCapture {
 public:
  RootLogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) {
    sink_->set_formatter(brenik_helpers::make_formatter("%l|%v"));
    brenik_helpers::root_logger()->sinks().push_back(sink_);
  }
  ~RootLogCapture() {
    auto& sinks = brenik_helpers::root_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace test_support
