// A 128-bit hash of bytes.
#include "textio/hash.h"

#include <algorithm>

namespace kalvoro::textio {

Fingerprint hash_bytes(std::string_view bytes) {
  // MurmurHash3_x64_128 (Austin Appleby, public domain), seed 0: blocks of
  // 16 bytes, then the tail; the length is mixed in at the end.
  constexpr std::uint64_t C1 = 0x87c37b91114253d5ULL, C2 = 0x4cf5ab172b4a5f81ULL;
  const auto rotl = [](std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
  const auto fmix = [](std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Reads n bytes from position at as a little-endian number, so the result does not depend on the
  // host's byte order; with n below 8, as in the tail, the high bytes stay zero.
  const auto load = [p](std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[at + i];
    return v;
  };
  const std::size_t length = bytes.size(), blocks = length / 16;
  std::uint64_t h1 = 0, h2 = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint64_t k1 = load(16 * b, 8), k2 = load(16 * b + 8, 8);
    k1 *= C1; k1 = rotl(k1, 31); k1 *= C2; h1 ^= k1;
    h1 = rotl(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52dce729;
    k2 *= C2; k2 = rotl(k2, 33); k2 *= C1; h2 ^= k2;
    h2 = rotl(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495ab5;
  }
  // Example: 21 bytes give one block, a tail at 16 and have = 5, so only k1 takes bytes 16 to 20
  // and h2 gets no tail.
  const std::size_t tail = 16 * blocks, have = length - tail;
  // Tail bytes past its first eight go to k2.
  if (have > 8) {
    std::uint64_t k2 = load(tail + 8, have - 8);
    k2 *= C2; k2 = rotl(k2, 33); k2 *= C1; h2 ^= k2;
  }
  if (have > 0) {
    std::uint64_t k1 = load(tail, std::min<std::size_t>(have, 8));
    k1 *= C1; k1 = rotl(k1, 31); k1 *= C2; h1 ^= k1;
  }
  // Mixing in the length separates inputs that differ only by trailing zero bytes, such as "a" and
  // "a\0", since load reads both tails alike.
  h1 ^= length; h2 ^= length;
  h1 += h2; h2 += h1;
  h1 = fmix(h1); h2 = fmix(h2);
  h1 += h2; h2 += h1;
  return {h1, h2};
}

}  // namespace kalvoro::textio
