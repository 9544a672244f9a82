// Force-included in the libFuzzer build (libc++ 16), which lacks two things
// the code takes from libstdc++ 12: <algorithm> arriving through other
// standard headers, and operator<=> on std::array (libc++ has it from 17).
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
namespace std {
template <class T, size_t N>
constexpr compare_three_way_result_t<T> operator<=>(const array<T, N>& a, const array<T, N>& b) {
  for (size_t i = 0; i < N; ++i) {
    if (auto c = a[i] <=> b[i]; c != 0) return c;
  }
  return compare_three_way_result_t<T>::equivalent;
}
}  // namespace std
#endif
