// How the window's start tells this user's console from any other program
// answering on the console's address. The console keeps a random key in its
// state directory (readable by its user only). The probe sends a fresh nonce
// in a header; the state reply answers with a MAC of the nonce and the
// address the console is bound to. Only a program that can read the key can
// answer, the key itself never leaves the machine's files, and an answer
// obtained by relaying the probe to a console on another address names that
// other address, so it does not match.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace qv::console {

inline constexpr const char* kProbeHeader = "X-QV-Probe";
inline constexpr const char* kProbeKeyFile = "probe.key";

// The key of the console in stateDir, made (0600) when it is missing or not
// a key: it proves nothing lasting, so a new one does no harm.
Result<std::string> LoadOrCreateProbeKey(const std::string& stateDir);

// The key as the window reads it, without making one; empty when there is none.
std::string ReadProbeKey(const std::string& stateDir);

// A nonce is 16 to 128 letters, digits, "-" or "_".
bool validProbeNonce(std::string_view nonce);

// 64 lower-case hex digits: HMAC-SHA-256 under key of the address and the nonce.
std::string probeProof(std::string_view key, std::string_view nonce, std::string_view address);

// Compares two proofs in time independent of where they differ.
bool sameProof(std::string_view a, std::string_view b);

}  // namespace qv::console
