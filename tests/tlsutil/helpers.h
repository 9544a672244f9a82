// Shared pieces of the certificate tests: temporary directories, file
// access, and running the openssl command-line tool as an independent judge.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

namespace qv::tlsutil::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string slurp(const std::string& path);
void spit(const std::string& path, const std::string& data);
mode_t modeOf(const std::string& path);
// Names in the directory that start with ".tls-" (temporary files).
int countTempFiles(const std::string& dir);

struct CommandResult {
  int status = -1;  // exit status
  std::string output;  // standard output and standard error
};

// Runs the openssl tool with the arguments (each passed as one word).
CommandResult openssl(std::initializer_list<std::string> args);

// "notBefore=Dec 16 05:07:14 2025 GMT" style dates of a certificate file.
struct Validity {
  std::time_t notBefore = 0;
  std::time_t notAfter = 0;
};
Validity validityOf(const std::string& certPath);

// One extension as "openssl x509 -text" shows it, found by its header
// (e.g. "X509v3 Key Usage"): whether it is there, whether it is marked
// critical, and its value lines joined by "\n".
struct Extension {
  bool present = false;
  bool critical = false;
  std::string value;
};
Extension extension(const std::string& x509Text, const std::string& header);

}  // namespace qv::tlsutil::testing
