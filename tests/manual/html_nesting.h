// A strict checker for the HTML the manual renderer emits: every tag is
// known, every element closes in order, attribute values are quoted, and text
// holds no raw "<" or ">" and no "&" that does not start one of the renderer's
// five character references. Header-only so that the fuzz target can use it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv::manual::check {

inline const std::set<std::string>& bodyTags() {
  static const std::set<std::string> tags = {"h1", "h2", "h3", "h4", "p", "pre", "code", "strong",
                                             "a", "ul", "ol", "li", "table", "thead", "tbody",
                                             "tr", "th", "td"};
  return tags;
}

inline const std::set<std::string>& pageTags() {
  static const std::set<std::string> tags = [] {
    std::set<std::string> t = bodyTags();
    t.insert({"html", "head", "meta", "title", "style", "body", "div", "header", "b", "span", "nav"});
    return t;
  }();
  return tags;
}

// The first problem found, or the empty text when the HTML is well nested.
inline std::string nestingProblem(std::string_view html, const std::set<std::string>& allowed) {
  static const std::set<std::string> voids = {"meta"};
  static const char* const refs[] = {"&amp;", "&lt;", "&gt;", "&#39;", "&#34;"};
  auto at = [&](size_t i) { return "at byte " + std::to_string(i); };
  auto isName = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  auto checkAmp = [&](size_t i) {
    for (const char* r : refs)
      if (html.substr(i).starts_with(r)) return true;
    return false;
  };
  std::vector<std::string> open;
  size_t i = 0;
  while (i < html.size()) {
    char c = html[i];
    if (c == '>') return "stray > " + at(i);
    if (c == '&' && !checkAmp(i)) return "bare & " + at(i);
    if (c != '<') {
      ++i;
      continue;
    }
    if (html.substr(i).starts_with("<!doctype html>")) {
      i += 15;
      continue;
    }
    size_t tagStart = i++;
    bool closing = i < html.size() && html[i] == '/';
    if (closing) ++i;
    size_t nameStart = i;
    while (i < html.size() && isName(html[i])) ++i;
    std::string name(html.substr(nameStart, i - nameStart));
    if (name.empty()) return "stray < " + at(tagStart);
    if (!allowed.contains(name)) return "unexpected tag <" + name + "> " + at(tagStart);
    // Attributes: name="value" pairs, values without "<" or a quote.
    for (;;) {
      while (i < html.size() && html[i] == ' ') ++i;
      if (i >= html.size()) return "unterminated tag " + at(tagStart);
      if (html[i] == '>') break;
      if (closing) return "attribute on a closing tag " + at(tagStart);
      size_t attrStart = i;
      while (i < html.size() && (isName(html[i]) || html[i] == '-')) ++i;
      if (i == attrStart || i >= html.size() || html[i] != '=' || i + 1 >= html.size() ||
          html[i + 1] != '"')
        return "malformed attribute " + at(attrStart);
      i += 2;
      size_t valueEnd = html.find('"', i);
      if (valueEnd == std::string_view::npos) return "unterminated attribute " + at(attrStart);
      for (size_t k = i; k < valueEnd; ++k) {
        if (html[k] == '<' || html[k] == '>') return "tag character in attribute " + at(k);
        if (html[k] == '&' && !checkAmp(k)) return "bare & in attribute " + at(k);
      }
      i = valueEnd + 1;
    }
    ++i;  // past ">"
    if (closing) {
      if (open.empty() || open.back() != name) return "unexpected </" + name + "> " + at(tagStart);
      open.pop_back();
      continue;
    }
    if (voids.contains(name)) continue;
    if (name == "style") {  // its content is not HTML
      size_t end = html.find("</style>", i);
      if (end == std::string_view::npos) return "unterminated style " + at(tagStart);
      i = end + 8;
      continue;
    }
    open.push_back(name);
  }
  if (!open.empty()) return "unclosed <" + open.back() + ">";
  return {};
}

}  // namespace qv::manual::check
