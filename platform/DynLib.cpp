/*
 * Ties a dlopen handle to one object, which closes it when destroyed.
 */
#include "platform/DynLib.h"

#include <dlfcn.h>

namespace qv::platform {

std::unique_ptr<TDynLib> TDynLib::Open(const std::string& path, std::string& error) {
  // RTLD_NOW makes unresolved functions fail here, not at a later call.
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = ::dlerror();
    error = e ? e : "cannot load " + path;
    return nullptr;
  }
  return std::unique_ptr<TDynLib>(new TDynLib(h));
}

// Addresses obtained from Symbol may dangle afterwards.
TDynLib::~TDynLib() {
  if (handle_) ::dlclose(handle_);
}

void* TDynLib::Symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace qv::platform
