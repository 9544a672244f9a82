#include "helpers.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::tlsutil::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qv-tlsutil-XXXXXX").string();
  path_ = ::mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

int countTempFiles(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".tls-")) ++n;
  return n;
}

namespace {
std::string shellWord(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}
}  // namespace

CommandResult openssl(std::initializer_list<std::string> args) {
  std::string cmd = QV_OPENSSL_CLI;
  for (const auto& a : args) cmd += " " + shellWord(a);
  cmd += " 2>&1";
  CommandResult r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

namespace {
std::time_t parseDate(const std::string& text) {
  std::tm tm{};
  if (!::strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &tm)) return 0;
  return ::timegm(&tm);
}
}  // namespace

Validity validityOf(const std::string& certPath) {
  auto r = openssl({"x509", "-in", certPath, "-noout", "-startdate", "-enddate"});
  Validity v;
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("notBefore=")) v.notBefore = parseDate(line.substr(10));
    if (line.starts_with("notAfter=")) v.notAfter = parseDate(line.substr(9));
  }
  return v;
}

Extension extension(const std::string& x509Text, const std::string& header) {
  Extension ext;
  auto at = x509Text.find(header + ":");
  if (at == std::string::npos) return ext;
  ext.present = true;
  std::istringstream in(x509Text.substr(at));
  std::string line;
  std::getline(in, line);
  ext.critical = line.find("critical") != std::string::npos;
  while (std::getline(in, line)) {
    // Value lines are indented deeper than the extension headers.
    auto indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || indent < 16) break;
    if (!ext.value.empty()) ext.value += "\n";
    ext.value += line.substr(indent);
  }
  while (!ext.value.empty() && ext.value.back() == ' ') ext.value.pop_back();
  return ext;
}

}  // namespace qv::tlsutil::testing
