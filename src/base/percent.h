// Percent-encoding of bytes in URLs: one way to write "%XX", and the escaping
// that paths, path segments and queries each build on it.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The unreserved characters: ASCII letters and digits, "-", ".", "_", "~".
bool isUnreserved(unsigned char c);

// Appends c as "%XX" with upper-case hex digits.
void appendPercent(std::string& out, unsigned char c);

// s with every byte that keep refuses written as "%XX".
std::string percentEscape(std::string_view s, bool (*keep)(unsigned char));

}  // namespace qv
