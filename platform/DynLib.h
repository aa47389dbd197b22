// Libraries loaded by name at run time: the GUI library and plug-ins.
#pragma once

#include <memory>
#include <string>

namespace qv::platform {

class TDynLib {
 public:
  // Null with `error` set when the library cannot be loaded.
  static std::unique_ptr<TDynLib> Open(const std::string& path, std::string& error);
  ~TDynLib();
  TDynLib(const TDynLib&) = delete;
  TDynLib& operator=(const TDynLib&) = delete;

  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;

 private:
  explicit TDynLib(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace qv::platform
