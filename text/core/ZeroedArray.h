// An array of zeros that takes memory only where it is written: a large one
// is a fresh mapping, whose pages the system zeroes only when first touched,
// where filling a vector (or calloc, from a heap already grown) touches and
// so faults in every page at once. For per-line tables of which a search may
// read only a few entries.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qv {

template <class T>
class TZeroedArray {
 public:
  TZeroedArray() = default;
  TZeroedArray(const TZeroedArray&) = delete;
  TZeroedArray& operator=(const TZeroedArray&) = delete;
  ~TZeroedArray() { clear(); }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // `n` zeros; what the array held is gone.
  void AssignZeros(size_t n) {
    clear();
    if (n == 0) return;
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes >= kMapFrom) {
      void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (m == MAP_FAILED) throw std::bad_alloc();
      p_ = static_cast<T*>(m);
      mapped_ = true;
    } else {
      p_ = static_cast<T*>(std::calloc(n, sizeof(T)));
      if (!p_) throw std::bad_alloc();
    }
    size_ = n;
  }
  void clear() {
    if (p_) {
      if (mapped_) ::munmap(p_, size_ * sizeof(T));
      else std::free(p_);
    }
    p_ = nullptr;
    size_ = 0;
    mapped_ = false;
  }
  T& operator[](size_t i) { return p_[i]; }
  const T& operator[](size_t i) const { return p_[i]; }

 private:
  static constexpr size_t kMapFrom = size_t(16) << 10;
  T* p_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace qv
