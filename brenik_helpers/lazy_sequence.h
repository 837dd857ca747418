#pragma once
// A single-pass sequence whose elements are made on request, so that its work and its errors begin at the
// first request rather than where it was made.
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace brenik_helpers {

template <class T>
class LazySequence {
 public:
  // Gives the next element, or nothing at the end.
  using Step = std::function<std::optional<T>()>;

  explicit LazySequence(Step step) : step_(std::move(step)) {}
  LazySequence(LazySequence&&) noexcept = default;
  LazySequence& operator=(LazySequence&&) noexcept = default;
  LazySequence(const LazySequence&) = delete;
  LazySequence& operator=(const LazySequence&) = delete;

  // The next element, or nothing once the sequence is over. An error thrown by a step ends the sequence.
  std::optional<T> next() {
    if (!step_) return std::nullopt;
    try {
      std::optional<T> v = step_();
      if (!v) step_ = nullptr;
      return v;
    } catch (...) {
      step_ = nullptr;
      throw;
    }
  }

  // Reads the rest of the sequence.
  std::vector<T> to_vector() {
    std::vector<T> out;
    while (auto v = next()) out.push_back(std::move(*v));
    return out;
  }

  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    const T& operator*() const { return *current_; }
    const T* operator->() const { return &*current_; }
    iterator& operator++() {
      current_ = seq_->next();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& it, std::default_sentinel_t) { return !it.current_; }

   private:
    friend class LazySequence;
    explicit iterator(LazySequence* seq) : seq_(seq) {}
    LazySequence* seq_ = nullptr;
    std::optional<T> current_;
  };

  // Requests the first element.
  iterator begin() {
    iterator it(this);
    ++it;
    return it;
  }
  std::default_sentinel_t end() const { return {}; }

 private:
  Step step_;
};

}  // namespace brenik_helpers
