/*
 * Computes MD5 and SHA-1 with libcrypto functions looked up at run time. Crypto() fills one table
 * of function pointers for the whole process, and each hash object owns a context that it passes
 * to them. Start makes the context, Update feeds it, Hex ends the computation and the destructor
 * frees it.
 */
#include "platform/CryptoHash.h"

#include <openssl/evp.h>

#include <mutex>

#include "platform/DynLib.h"

namespace qv::platform {

namespace {

struct TCrypto {
  std::unique_ptr<TDynLib> lib;
  std::string error;
  // decltype takes just the type from the header, so no reference to libcrypto is left for the
  // linker.
  decltype(&EVP_MD_CTX_new) ctxNew = nullptr;
  decltype(&EVP_MD_CTX_free) ctxFree = nullptr;
  decltype(&EVP_md5) md5 = nullptr;
  decltype(&EVP_sha1) sha1 = nullptr;
  decltype(&EVP_DigestInit_ex) init = nullptr;
  decltype(&EVP_DigestUpdate) update = nullptr;
  decltype(&EVP_DigestFinal_ex) final = nullptr;

  template <class F>
  void Find(F& f, const char* name) {
    f = reinterpret_cast<F>(lib->Symbol(name));
    if (!f && error.empty()) error = std::string("libcrypto has no ") + name;
  }
};

// Never unloaded: hashes may be worked out until the end of the run.
const TCrypto& Crypto() {
  static TCrypto& c = *new TCrypto;
  static std::once_flag once;
  // Threads arriving during the first call wait until the table is filled. A failed load is not
  // tried again; its error stays.
  std::call_once(once, [] {
    c.lib = TDynLib::Open(QUORVA_LIBCRYPTO_SONAME, c.error);
    if (!c.lib) return;
    c.Find(c.ctxNew, "EVP_MD_CTX_new");
    c.Find(c.ctxFree, "EVP_MD_CTX_free");
    c.Find(c.md5, "EVP_md5");
    c.Find(c.sha1, "EVP_sha1");
    c.Find(c.init, "EVP_DigestInit_ex");
    c.Find(c.update, "EVP_DigestUpdate");
    c.Find(c.final, "EVP_DigestFinal_ex");
    // One missing function drops the whole library, so a non-null lib means every pointer is set.
    if (!c.error.empty()) c.lib.reset();
  });
  return c;
}

bool KnownKind(std::string_view kind) { return kind == "md5" || kind == "sha1"; }

}  // namespace

// The kind is tested first, so an unknown one does not load the library.
bool CryptoHashAvailable(std::string_view kind) { return KnownKind(kind) && Crypto().lib; }

std::unique_ptr<TCryptoHash> TCryptoHash::Start(std::string_view kind, std::string& error) {
  if (!KnownKind(kind)) {
    error = "no " + std::string(kind) + " hash can be worked out here";
    return nullptr;
  }
  const TCrypto& c = Crypto();
  if (!c.lib) {
    error = c.error;
    return nullptr;
  }
  EVP_MD_CTX* ctx = c.ctxNew();
  // KnownKind has passed, so whatever is not "md5" is "sha1" here.
  if (!ctx || c.init(ctx, kind == "md5" ? c.md5() : c.sha1(), nullptr) != 1) {
    if (ctx) c.ctxFree(ctx);
    error = "libcrypto could not start a " + std::string(kind) + " hash";
    return nullptr;
  }
  return std::unique_ptr<TCryptoHash>(new TCryptoHash(ctx));
}

TCryptoHash::~TCryptoHash() { Crypto().ctxFree(static_cast<EVP_MD_CTX*>(context_)); }

void TCryptoHash::Update(const char* data, size_t size) {
  Crypto().update(static_cast<EVP_MD_CTX*>(context_), data, size);
}

std::string TCryptoHash::Hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // Sets n to the digest's size: 16 bytes for MD5, 20 for SHA-1, giving 32 or 40 digits.
  Crypto().final(static_cast<EVP_MD_CTX*>(context_), md, &n);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < n; ++i) {
    // High half first: 0xAF gives digits[10], then digits[15], "af".
    hex += digits[md[i] >> 4];
    hex += digits[md[i] & 15];
  }
  return hex;
}

}  // namespace qv::platform
