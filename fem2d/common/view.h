// 1-based, column-major, non-owning views of work-array items and words of blocks.
#pragma once
#include <array>
#include <cstdint>

namespace kal {

// Reports an index outside a view or block (a programming fault) and ends the run through
// the stop on an error: stop report and job status say that the run failed.
[[noreturn]] void boundsFailure(const char* what, std::int64_t index, std::int64_t extent);

// A view of an item: data, first dimension (row length) and extent (number of elements).
// v(i) is element i (1-based); v(i, j) is element i of row j, i.e. v(i + (j - 1) * ld).
template <class T>
class View {
 public:
  View() = default;
  View(T* data, std::int64_t ld, std::int64_t extent) : data_(data), ld_(ld), extent_(extent) {}

  T& operator()(std::int64_t i) const {
#if KAL_CHECK_BOUNDS
    if (i < 1 || i > extent_) boundsFailure("View", i, extent_);
#endif
    return data_[i - 1];
  }
  T& operator()(std::int64_t i, std::int64_t j) const { return (*this)(i + (j - 1) * ld_); }

  T* data() const { return data_; }
  // Pointer to element i (1-based), for routines that take an array from that element on.
  T* at(std::int64_t i) const {
#if KAL_CHECK_BOUNDS
    if (i < 1 || i > extent_ + 1) boundsFailure("View::at", i, extent_);
#endif
    return data_ + (i - 1);
  }
  std::int64_t ld() const { return ld_; }
  std::int64_t extent() const { return extent_; }
  bool empty() const { return extent_ <= 0; }
  // The view from element i on, with row length ld.
  View tail(std::int64_t i, std::int64_t ld) const { return View(at(i), ld, extent_ - (i - 1)); }

 private:
  T* data_ = nullptr;
  std::int64_t ld_ = 1;
  std::int64_t extent_ = 0;
};

// Words of a shared block addressed by word number: w(k) for k = 1..N.
template <class T, int N>
struct Words {
  std::array<T, N> w{};
  T& operator()(int k) {
#if KAL_CHECK_BOUNDS
    if (k < 1 || k > N) boundsFailure("block word", k, N);
#endif
    return w[static_cast<std::size_t>(k - 1)];
  }
  const T& operator()(int k) const {
#if KAL_CHECK_BOUNDS
    if (k < 1 || k > N) boundsFailure("block word", k, N);
#endif
    return w[static_cast<std::size_t>(k - 1)];
  }
  static constexpr int size() { return N; }
  T* data() { return w.data(); }
};

}  // namespace kal
