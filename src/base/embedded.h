// Folders carried inside the program (web pages, fonts). Serving looks paths
// up in these tables, so no request can name a file outside them.
#pragma once

#include <string_view>
#include <vector>

namespace qv {

struct EmbeddedFile {
  std::string_view path;  // relative to the tree, "/"-separated, e.g. "fonts/OFL.txt"
  std::string_view data;
};

// The files of a tree ("web", "web_dist"), sorted by path; null for an unknown tree.
const std::vector<EmbeddedFile>* embeddedTree(std::string_view name);

}  // namespace qv
