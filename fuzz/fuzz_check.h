// The fuzz targets' one check: a broken promise stops the run here, so that libFuzzer keeps
// the input.
#pragma once

namespace vantorel::fuzz {

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace vantorel::fuzz
