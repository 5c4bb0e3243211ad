/*
 * Replaces tokens and e-mail addresses in free text with [token] and [email]. RedactSecrets scans
 * from left to right and at each word start tries a bearer token, a signed token and an e-mail
 * address, in that order. The helpers only test one position; moving on is left to the scan.
 */
#include "Zr/Services/Platform/Redaction.h"

#include <cctype>
#include <cstddef>

namespace Zr::Services {

namespace {

// The cast matters: isalnum is undefined for negative values, which bytes above 127 have where
// char is signed.
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsBase64Url(char c) { return IsAlnum(c) || c == '-' || c == '_'; }
bool IsLocalPart(char c) { return IsAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }
bool IsDomain(char c) { return IsAlnum(c) || c == '.' || c == '-'; }
bool IsTokenChar(char c) {
  return IsBase64Url(c) || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
}

// Length of a signed token (header.payload[.signature]) starting at `i`, or 0.
std::size_t JwtAt(std::string_view s, std::size_t i) {
  if (s.compare(i, 3, "eyJ") != 0) return 0;
  std::size_t j = i;
  int dots = 0;
  while (j < s.size() && (IsBase64Url(s[j]) || s[j] == '.')) {
    if (s[j] == '.') ++dots;
    ++j;
  }
  // "eyJa.b.c" has two dots and gives 8; "eyJa.b" has one and gives 0.
  return dots >= 2 ? j - i : 0;
}

// Length of an e-mail address starting at `i`, or 0.
std::size_t EmailAt(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && IsLocalPart(s[j])) ++j;
  if (j == i || j >= s.size() || s[j] != '@') return 0;
  std::size_t k = j + 1;
  while (k < s.size() && IsDomain(s[k])) ++k;
  while (k > j + 1 && (s[k - 1] == '.' || s[k - 1] == '-')) --k;  // a sentence's full stop
  std::string_view domain = s.substr(j + 1, k - j - 1);
  const std::size_t dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || domain.size() - dot - 1 < 2) return 0;
  for (std::size_t t = dot + 1; t < domain.size(); ++t)
    if (!std::isalpha(static_cast<unsigned char>(domain[t]))) return 0;
  return k - i;
}

bool BearerAt(std::string_view s, std::size_t i) {
  constexpr std::string_view word = "bearer ";
  // The caller keeps i below s.size(), so the subtraction can't wrap, and this check keeps the
  // loop inside the text.
  if (s.size() - i < word.size()) return false;
  for (std::size_t t = 0; t < word.size(); ++t)
    if (std::tolower(static_cast<unsigned char>(s[i + t])) != word[t]) return false;
  return true;
}

}  // namespace

std::string RedactSecrets(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // A word is tested from its start only, not again from each character inside it.
    const bool wordStart = i == 0 || !IsLocalPart(s[i - 1]);
    if (wordStart) {
      if (BearerAt(s, i)) {
        std::size_t j = i + 7;
        while (j < s.size() && s[j] == ' ') ++j;
        std::size_t k = j;
        while (k < s.size() && IsTokenChar(s[k])) ++k;
        if (k > j) {
          // The word and its spaces are kept: "Bearer abc" becomes "Bearer [token]".
          out.append(s.substr(i, j - i));
          out += "[token]";
          i = k;
          continue;
        }
      }
      if (std::size_t n = JwtAt(s, i)) {
        out += "[token]";
        i += n;
        continue;
      }
      if (std::size_t n = EmailAt(s, i)) {
        out += "[email]";
        i += n;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// Text such as "Bearer [token]" gives false, because '[' isn't a token character and the scan
// leaves it unchanged.
bool ContainsSecrets(std::string_view text) { return RedactSecrets(text) != text; }

}  // namespace Zr::Services
