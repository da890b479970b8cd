#pragma once
// What the allocator has handed out and not had back, for tests that bound the
// memory a piece of code holds. Under AddressSanitizer malloc is its own, so its
// count is asked; the C library's would stand still.

#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // from the sanitizer runtime
#endif

inline std::size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}
