// SHA-256 (FIPS 180-4): the digest behind the identities the packer
// records in a launcher (launcher_identity.h). Only the packer and the
// tools hash; the launcher compares the digests it was given. Portable C++.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace format {

constexpr std::size_t kSha256Bytes = 32;
using Sha256Digest = std::array<unsigned char, kSha256Bytes>;

// A digest taken over pieces given one after the other.
class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t size);
  Sha256Digest finish();  // the digest; the object is spent

 private:
  void block(const unsigned char* p);
  std::uint32_t state_[8];
  unsigned char pending_[64];
  std::size_t pendingBytes_ = 0;
  std::uint64_t totalBytes_ = 0;
};

Sha256Digest sha256Of(const void* data, std::size_t size);

}  // namespace format
