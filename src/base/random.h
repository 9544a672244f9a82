#pragma once

#include <cstddef>
#include <string>

namespace qv {

// Fills buf from the operating system's cryptographic random source.
void randomBytes(void* buf, std::size_t n);
// 2n lower-case hexadecimal digits made from n random bytes.
std::string randomHex(std::size_t n);

}  // namespace qv
