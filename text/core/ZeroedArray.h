// An array of zeros that takes memory only where it is written: calloc
// hands out fresh pages from the system as they are, already zero, where
// filling a vector touches (and so faults in) every page at once. For
// per-line tables of which a search may read only a few entries.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace qv {

template <class T>
class TZeroedArray {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // `n` zeros; what the array held is gone.
  void AssignZeros(size_t n) {
    p_.reset(n ? static_cast<T*>(std::calloc(n, sizeof(T))) : nullptr);
    if (n && !p_) throw std::bad_alloc();
    size_ = n;
  }
  void clear() {
    p_.reset();
    size_ = 0;
  }
  T& operator[](size_t i) { return p_.get()[i]; }
  const T& operator[](size_t i) const { return p_.get()[i]; }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> p_;
  size_t size_ = 0;
};

}  // namespace qv
