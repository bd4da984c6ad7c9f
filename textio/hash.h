// A 128-bit hash of bytes: what tells one run of bytes from every other in
// practice (MurmurHash3, x64 128-bit variant, seed 0).
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvoro::textio {

struct Fingerprint {
  std::uint64_t h1 = 0;
  std::uint64_t h2 = 0;
  bool operator==(const Fingerprint& o) const { return h1 == o.h1 && h2 == o.h2; }
};

Fingerprint hash_bytes(std::string_view bytes);

}  // namespace kalvoro::textio
