#include <openssl/crypto.h>

#include "base/files.h"
#include "base/replace_file.h"
#include "transport/keys.h"

namespace qv::transport {

namespace {

std::string parentDir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Result<Key> LoadOrCreatePrivateKey(const std::string& path) {
  auto content = readFile(path);
  if (content) {
    auto key = ParseKey(*content);
    OPENSSL_cleanse(content->data(), content->size());
    return key;  // a broken key file is reported, never replaced
  }
  if (!content.error().is(ErrKind::NotFound)) return fail(Error::wrap("read " + path, content.error()));

  auto key = GeneratePrivateKey();
  if (!key) return key;
  if (Error e = makeDirs(parentDir(path), 0700)) return fail(Error::wrap("mkdir", e));

  // Flushed before and after the rename, so that neither a crash nor a power
  // cut leaves an empty key file or loses the new name.
  std::string text = key->String() + "\n";
  ReplaceFailure f = replaceFile(path, text, 0600);
  OPENSSL_cleanse(text.data(), text.size());
  if (f.step == ReplaceStep::Rename || f.step == ReplaceStep::SyncDir) return fail(Error::wrap("rename key", f.err));
  if (f) return fail(Error::wrap("write key", f.err));
  return key;
}

}  // namespace qv::transport
