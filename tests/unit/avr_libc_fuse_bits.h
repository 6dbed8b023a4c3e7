// Where avr-libc's device headers put each fuse bit and which lock bits its
// lock.h gives a device (scripts/avr-libc-fuse-bits.py writes the data at test
// build time): the tests' second opinion on the fuse table.
#pragma once

#include <cstddef>
#include <cstdint>

struct AvrLibcFuseBit {
  const char* device;  // "ATmega328P"
  int byte;            // fuse byte in avrdude's order
  int bit;
  const char* name;  // "CKSEL3"
};
struct AvrLibcLock {
  const char* device;
  std::uint8_t bits;  // LB1/LB2 0x03, BLB0x 0x0C, BLB1x 0x30, as lock.h's macros say
};

extern const AvrLibcFuseBit kAvrLibcFuseBits[];
extern const std::size_t kAvrLibcFuseBitCount;
extern const AvrLibcLock kAvrLibcLocks[];
extern const std::size_t kAvrLibcLockCount;
