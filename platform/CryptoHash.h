// MD5 and SHA-1 of bytes, the hashes remote storage keeps, worked out by
// libcrypto, which is loaded by its soname on first use only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv::platform {

// Whether a hash of that kind ("md5", "sha1") can be worked out here.
bool CryptoHashAvailable(std::string_view kind);

class TCryptoHash {
 public:
  // Null with `error` when the kind is unknown or libcrypto is missing.
  static std::unique_ptr<TCryptoHash> Start(std::string_view kind, std::string& error);
  ~TCryptoHash();
  TCryptoHash(const TCryptoHash&) = delete;
  TCryptoHash& operator=(const TCryptoHash&) = delete;
  void Update(const char* data, size_t size);
  // The hash as lowercase hex; the object is done with then.
  std::string Hex();

 private:
  explicit TCryptoHash(void* context) : context_(context) {}
  void* context_;
};

}  // namespace qv::platform
