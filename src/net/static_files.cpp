/*
 * Answers HTTP requests from a sorted, in-memory list of files. The handler made by fileServer
 * turns the request path into a tree path, then sends a redirect, a 404 or one file's bytes. Both
 * lookups are binary searches, so the tree must stay sorted by path; apart from the root, a folder
 * exists only as the prefix of some file's path. The handler keeps the raw tree pointer, so the
 * tree must outlive it.
 */
#include "net/static_files.h"

#include <algorithm>

#include "net/router.h"

namespace qv {

namespace {

const EmbeddedFile* findFile(const std::vector<EmbeddedFile>& tree, std::string_view path) {
  auto it = std::lower_bound(tree.begin(), tree.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (it != tree.end() && it->path == path) return &*it;
  return nullptr;
}

// Finds the first path not below "dir/"; if that one lacks the prefix, no path has it. The slash
// matters: for "css" the search passes "css.txt", which sorts before "css/", and lands on
// "css/a.css".
bool isFolder(const std::vector<EmbeddedFile>& tree, std::string_view dir) {
  if (dir.empty()) return true;
  std::string prefix(dir);
  prefix += '/';
  auto it = std::lower_bound(tree.begin(), tree.end(), std::string_view(prefix),
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != tree.end() && it->path.starts_with(prefix);
}

std::string withQuery(std::string loc, const HttpRequest& r) {
  if (!r.rawQuery.empty()) loc += "?" + r.rawQuery;
  return loc;
}

}  // namespace

// The extension is the text from the last dot, compared case-sensitively: "app.min.js" gives
// ".js", while "A.PNG" falls through to the default.
std::string contentTypeFor(std::string_view path) {
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot);
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/vnd.microsoft.icon";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".woff") return "font/woff";
  if (ext == ".txt" || ext == ".md") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

Handler fileServer(const std::vector<EmbeddedFile>* tree, std::string stripPrefix) {
  return [tree, stripPrefix](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    std::string p = r.path;
    if (!stripPrefix.empty()) {
      if (!p.starts_with(stripPrefix)) {
        httpError(w, "404 page not found", 404);
        co_return;
      }
      p = p.substr(stripPrefix.size());
    }
    if (p.empty() || p[0] != '/') p = "/" + p;
    // ".../index.html" is served as its folder.
    if (p.ends_with("/index.html")) {
      redirect(w, r, withQuery("./", r), 301);
      co_return;
    }
    std::string clean = cleanPath(p);
    bool wantsFolder = clean.back() == '/';
    std::string rel = clean.substr(1);
    if (wantsFolder && !rel.empty()) rel.pop_back();
    if (!tree) {
      httpError(w, "404 page not found", 404);
      co_return;
    }
    const EmbeddedFile* f = wantsFolder ? nullptr : findFile(*tree, rel);
    if (!f && isFolder(*tree, rel)) {
      if (!wantsFolder) {
        // The target is relative, so it holds whatever stripPrefix removed: for "/ui/docs" with
        // "/ui" stripped, "docs/" resolves to "/ui/docs/".
        auto slash = rel.rfind('/');
        std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
        redirect(w, r, withQuery(escapePath(base) + "/", r), 301);
        co_return;
      }
      // A folder without an index.html leaves f null and ends in the 404 below.
      f = findFile(*tree, rel.empty() ? "index.html" : rel + "/index.html");
    } else if (f && wantsFolder) {
      f = nullptr;
    }
    if (!f) {
      httpError(w, "404 page not found", 404);
      co_return;
    }
    w.header().set("Content-Type", contentTypeFor(f->path));
    w.header().set("Accept-Ranges", "bytes");
    w.writeHeader(200);
    w.write(f->data);  // dropped for HEAD by the server, which still sends the length
    co_return;
  };
}

}  // namespace qv
