#pragma once
// What reaches the root logger during a test.
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brenik_helpers/log.h"

namespace test_support {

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
