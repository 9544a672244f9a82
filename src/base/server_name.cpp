/*
 * Checks a name's length, first character and remaining characters by plain ASCII comparison,
 * independent of the locale.
 */
#include "base/server_name.h"

namespace qv {

namespace {
bool lowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
}  // namespace

bool validServerName(std::string_view name) {
  // The test for empty comes first because front() needs a character.
  if (name.empty() || name.size() > kMaxServerName || !lowerOrDigit(name.front())) return false;
  for (char c : name)
    if (!lowerOrDigit(c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

}  // namespace qv
