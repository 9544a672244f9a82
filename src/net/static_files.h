// Serves a tree of files carried inside the program, like a standard static
// file server: a folder serves its index.html, ".../index.html" redirects to
// the folder, a folder named without its final "/" redirects to it, the
// content type follows the extension, and a missing file answers 404.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/embedded.h"
#include "net/http.h"

namespace qv {

// Serves files for the request's path with prefix removed first.
Handler fileServer(const std::vector<EmbeddedFile>* tree, std::string stripPrefix = "");

std::string contentTypeFor(std::string_view path);

}  // namespace qv
