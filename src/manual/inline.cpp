#include "manual/inline.h"

#include <vector>

#include "manual/escape.h"
#include "manual/lines.h"

namespace qv::manual {
namespace {

constexpr char kMark = '\0';  // brackets the number of a code-span placeholder
constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

// A NUL of the text itself would be mistaken for a placeholder's bracket.
std::string escapeWithoutNul(std::string_view text) {
  std::string esc = escapeHtml(text);
  if (esc.find(kMark) == std::string::npos) return esc;
  std::string out;
  for (char c : esc) {
    if (c == kMark) out += kReplacementChar;
    else out += c;
  }
  return out;
}

// Takes every `span` out of s, leaving a numbered placeholder.
std::string takeCodeSpans(const std::string& s, std::vector<std::string>& spans) {
  std::string out;
  size_t i = 0, copied = 0;
  while (i < s.size()) {
    if (s[i] != '`') {
      ++i;
      continue;
    }
    size_t close = s.find('`', i + 1);
    if (close == std::string::npos) break;
    if (close == i + 1) {  // an empty pair is no span; the second backtick may open one
      ++i;
      continue;
    }
    out.append(s, copied, i - copied);
    out += kMark;
    out += std::to_string(spans.size());
    out += kMark;
    spans.push_back("<code>" + s.substr(i + 1, close - i - 1) + "</code>");
    i = close + 1;
    copied = i;
  }
  out.append(s, copied, std::string::npos);
  return out;
}

std::string applyBold(const std::string& s) {
  std::string out;
  size_t i = 0, copied = 0;
  while (i + 1 < s.size()) {
    if (s[i] != '*' || s[i + 1] != '*') {
      ++i;
      continue;
    }
    size_t star = s.find('*', i + 2);
    if (star == std::string::npos) break;
    if (star == i + 2 || star + 1 >= s.size() || s[star + 1] != '*') {
      ++i;
      continue;
    }
    out.append(s, copied, i - copied);
    out += "<strong>";
    out.append(s, i + 2, star - i - 2);
    out += "</strong>";
    i = star + 2;
    copied = i;
  }
  out.append(s, copied, std::string::npos);
  return out;
}

// Whether the strong elements inside a link's text open and close within it,
// so that the anchor around them keeps the page well nested.
bool strongBalanced(std::string_view text) {
  int depth = 0;
  for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    if (text.substr(i).starts_with("<strong>")) ++depth;
    else if (text.substr(i).starts_with("</strong>") && --depth < 0) return false;
  }
  return depth == 0;
}

bool linkTargetAllowed(std::string_view target) {
  if (!target.starts_with("https://") && !target.starts_with("#")) return false;
  // A tag or a code placeholder inside the address would end up in the attribute.
  return target.find('<') == std::string_view::npos && target.find(kMark) == std::string_view::npos;
}

bool regexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string applyLinks(const std::string& s) {
  std::string out;
  size_t i = 0, copied = 0;
  while (i < s.size()) {
    if (s[i] != '[') {
      ++i;
      continue;
    }
    // [text]: one or more characters other than "]".
    size_t closeBracket = s.find(']', i + 1);
    if (closeBracket == std::string::npos) break;
    if (closeBracket == i + 1 || closeBracket + 1 >= s.size() || s[closeBracket + 1] != '(') {
      ++i;
      continue;
    }
    // (target): one or more characters other than ")" and white space, then ")".
    size_t t = closeBracket + 2, e = t;
    while (e < s.size() && s[e] != ')' && !regexSpace(s[e])) ++e;
    if (e == t || e >= s.size() || s[e] != ')') {
      ++i;
      continue;
    }
    std::string_view text(s.data() + i + 1, closeBracket - i - 1);
    std::string_view target(s.data() + t, e - t);
    if (linkTargetAllowed(target) && strongBalanced(text)) {
      out.append(s, copied, i - copied);
      out += "<a href=\"";
      out += target;
      out += "\">";
      out += text;
      out += "</a>";
      copied = e + 1;
    }
    i = e + 1;  // a refused link stays as written and is not scanned again
  }
  out.append(s, copied, std::string::npos);
  return out;
}

// Puts the code spans back in place of their placeholders.
std::string restoreCodeSpans(const std::string& s, const std::vector<std::string>& spans) {
  if (spans.empty()) return s;
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t open = s.find(kMark, i);
    if (open == std::string::npos) break;
    size_t close = s.find(kMark, open + 1);
    out.append(s, i, open - i);
    size_t n = std::stoul(s.substr(open + 1, close - open - 1));
    out += spans[n];
    i = close + 1;
  }
  out.append(s, i, std::string::npos);
  return out;
}

}  // namespace

std::string inlineMarkdown(std::string_view text) {
  std::vector<std::string> spans;
  std::string s = takeCodeSpans(escapeWithoutNul(text), spans);
  s = applyBold(s);
  s = applyLinks(s);
  return restoreCodeSpans(s, spans);
}

}  // namespace qv::manual
