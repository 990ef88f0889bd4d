// Little-endian field helpers for the machine's file formats (snapshots and
// the sound side's part of them). A leaf: it includes nothing of the
// machine, so any module can write explicit byte order without pulling in
// the snapshot.
#pragma once
#include <cstdint>

// Explicit little-endian fields (several 64-bit ones sit at offsets that
// are 4 mod 8, and the block must read the same on any host).
inline void le_put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void le_put32(uint8_t* p, uint32_t v) { le_put16(p, uint16_t(v)); le_put16(p + 2, uint16_t(v >> 16)); }
inline void le_put64(uint8_t* p, uint64_t v) { le_put32(p, uint32_t(v)); le_put32(p + 4, uint32_t(v >> 32)); }
inline uint16_t le_get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le_get32(const uint8_t* p) { return le_get16(p) | uint32_t(le_get16(p + 2)) << 16; }
inline uint64_t le_get64(const uint8_t* p) { return le_get32(p) | uint64_t(le_get32(p + 4)) << 32; }
