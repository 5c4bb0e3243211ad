// Build check: simulation code (the kit, physics and the game simulation) must not use floating
// point or the C maths library. Tests and benchmarks may, as references.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Blanks comments, string and character literals, keeping line breaks.
std::string StripCommentsAndLiterals(const std::string& src) {
  std::string out;
  out.reserve(src.size());
  // One pass with one state per kind of text. Comments and ordinary literals are replaced
  // character for character by spaces, while a raw string's opening and ending each shrink to a
  // single space.
  enum { Code, Line, Block, Str, Chr, Raw } state = Code;
  std::string rawEnd;
  for (size_t i = 0; i < src.size(); ++i) {
    const char c = src[i];
    // At the last character n is '\0', so no two-character token can match past the end.
    const char n = i + 1 < src.size() ? src[i + 1] : '\0';
    switch (state) {
      case Code:
        if (c == '/' && n == '/') {
          state = Line;
          ++i;
          out += "  ";
          continue;
        }
        if (c == '/' && n == '*') {
          state = Block;
          ++i;
          out += "  ";
          continue;
        }
        // R has to begin a word here. Inside a longer word it stays code, and the quote after it
        // opens an ordinary string.
        if (c == 'R' && n == '"' &&
            (i == 0 || !(std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_'))) {
          const size_t paren = src.find('(', i + 2);
          if (paren != std::string::npos) {
            // For R"x(abc)x" the delimiter is x, so rawEnd becomes `)x"` and a plain quote inside
            // the text does not end it. Setting i to the parenthesis lets the loop resume on the
            // first character of the content.
            rawEnd = ")" + src.substr(i + 2, paren - i - 2) + "\"";
            state = Raw;
            i = paren;
            out += ' ';
            continue;
          }
        }
        if (c == '"') {
          state = Str;
          out += ' ';
          continue;
        }
        // A quote right after a hex digit is taken for a digit separator. Otherwise 1'000 would
        // open a character literal and blank the code behind it.
        if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1])))) {
          state = Chr;
          out += ' ';
          continue;
        }
        out += c;
        break;
      case Line:
        if (c == '\n') {
          state = Code;
          out += c;
        } else
          out += ' ';
        break;
      case Block:
        if (c == '*' && n == '/') {
          state = Code;
          ++i;
          out += "  ";
        } else
          out += (c == '\n' ? '\n' : ' ');
        break;
      case Str:
        // An escape takes two characters at once, so the quote in `\"` does not close the string.
        if (c == '\\') {
          ++i;
          out += "  ";
        } else if (c == '"') {
          state = Code;
          out += ' ';
        } else
          out += (c == '\n' ? '\n' : ' ');
        break;
      case Chr:
        if (c == '\\') {
          ++i;
          out += "  ";
        } else if (c == '\'') {
          state = Code;
          out += ' ';
        } else
          out += ' ';
        break;
      case Raw:
        if (src.compare(i, rawEnd.size(), rawEnd) == 0) {
          state = Code;
          // Leaves i on the closing quote, and the loop's own increment steps past it.
          i += rawEnd.size() - 1;
          out += ' ';
        } else
          out += (c == '\n' ? '\n' : ' ');
        break;
    }
  }
  return out;
}

// One offending line: the file's path, its line counted from 1, and the text FindForbidden
// returned for it.
struct Finding {
  std::string file;
  int line;
  std::string what;
};

// The cast matters because std::isalnum is undefined for negative char values.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The first forbidden use on a line of comment-free code, or empty.
std::string FindForbidden(const std::string& line) {
  // Matched as whole words, so `long double` is caught through its second word while a name like
  // floatCount passes.
  static const std::set<std::string> types = {"float", "double", "float_t", "double_t"};
  // These are ordinary words as well, so they count only when called; a variable named log or exp
  // is accepted.
  static const std::set<std::string> mathFns = {
      "sqrt",   "sqrtf", "sin",   "sinf",   "cos",   "cosf",  "tan",   "tanf",   "atan",  "atanf",  "atan2",
      "atan2f", "acos",  "acosf", "asin",   "asinf", "exp",   "expf",  "log",    "logf",  "pow",    "powf",
      "fmod",   "fmodf", "floor", "floorf", "ceil",  "ceilf", "round", "roundf", "hypot", "hypotf", "fabs"};
  size_t p = line.find_first_not_of(" \t");
  // Angle-bracket names survive the stripping, but quoted ones are blanked as strings, so only the
  // bracketed spelling can be looked for.
  if (p != std::string::npos && line[p] == '#' && line.find("include") != std::string::npos) {
    for (const char* h : {"<cmath>", "<math.h>", "<cfloat>", "<float.h>"})
      if (line.find(h) != std::string::npos) return h;
  }
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    // A literal may also start with a dot, as in .5, so the dot needs a digit behind it.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
      if (i > 0 && IsIdentChar(line[i - 1])) {
        ++i;
        continue;
      }
      size_t j = i;
      // In hex, e is a digit: 0x1e5 is an integer while 1e5 is a float. The flag also stops a sign
      // after e from being read as part of a hex number.
      const bool hex = c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X');
      bool isFloat = false;
      // Takes the whole literal, including separators and a signed exponent such as 1e-5. Looking
      // back at j - 1 stays in range because the first character is a digit or a dot, never a
      // sign.
      while (j < line.size() &&
             (IsIdentChar(line[j]) || line[j] == '.' || line[j] == '\'' ||
              ((line[j] == '+' || line[j] == '-') && (line[j - 1] == 'e' || line[j - 1] == 'E') && !hex))) {
        if (line[j] == '.') isFloat = true;
        if (!hex && (line[j] == 'e' || line[j] == 'E')) isFloat = true;
        ++j;
      }
      if (isFloat) return line.substr(i, j - i);
      i = j;
      continue;
    }
    if (IsIdentChar(c)) {
      size_t j = i;
      while (j < line.size() && IsIdentChar(line[j])) ++j;
      const std::string word = line.substr(i, j - i);
      if (types.count(word) != 0) return word;
      if (mathFns.count(word) != 0) {
        size_t k = j;
        while (k < line.size() && line[k] == ' ') ++k;
        // Spaces before the parenthesis are allowed, so `sin (x)` is still a call.
        const bool call = k < line.size() && line[k] == '(';
        const bool stdQualified = i >= 5 && line.compare(i - 5, 5, "std::") == 0;
        // v.sqrt(2), p->sqrt(2) and a function of another scope are not the C library's, but
        // std::sqrt(x) is. The std:: test needs five characters before the word, hence i >= 5.
        const bool memberOrOther =
            i > 0 && (line[i - 1] == '.' || line[i - 1] == '>' || (line[i - 1] == ':' && !stdQualified));
        if (call && !memberOrOther) return word + "(";
      }
      i = j;
      continue;
    }
    ++i;
  }
  return {};
}

// Adds to scanned rather than setting it, so one counter can run over several roots. A missing
// root gives no findings and leaves the counter alone.
std::vector<Finding> Scan(const fs::path& root, int& scanned) {
  std::vector<Finding> found;
  if (!fs::exists(root)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const fs::path& p = entry.path();
    const std::string ext = p.extension().string();
    if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc" && ext != ".inl") continue;
    bool skip = false;
    // Only the path below root is compared, so a checkout that lies under a directory called tests
    // is still scanned.
    for (const auto& part : fs::relative(p, root))
      if (part == "tests" || part == "test" || part == "bench" || part == "tools") skip = true;
    if (skip) continue;
    ++scanned;
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    std::istringstream lines(StripCommentsAndLiterals(ss.str()));
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
      const std::string what = FindForbidden(line);
      if (!what.empty()) found.push_back({p.string(), n, what});
    }
  }
  return found;
}

}  // namespace

TEST(NoFloatCheck, DetectorFindsFloatsOutsideCommentsAndText) {
  const std::string src =
      "int a; // float in a comment\n/* double */ const char* s = \"sqrt(2.0)\";\nfloat b = 1.5f;\n"
      "#include <cmath>\nint c = std::sqrt(x);\nauto d = 0.5;\nint e = 1'000 + 0x1e5 + v.sqrt(2) + "
      "FPMath::Sqrt(x);\n"
      "long double f;\nauto g = 1e5;\nint h = sin (x);\n";
  const std::string stripped = StripCommentsAndLiterals(src);
  std::istringstream lines(stripped);
  std::vector<int> hits;
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n)
    if (!FindForbidden(line).empty()) hits.push_back(n);
  EXPECT_EQ(hits, (std::vector<int>{3, 4, 5, 6, 8, 9, 10}));
}

TEST(NoFloatCheck, SimulationCodeUsesNoFloatingPoint) {
  // The test runs somewhere below the repository root.
  fs::path repo = fs::current_path();
  // The root directory is its own parent, so the last comparison is what ends the climb when
  // nothing is found.
  while (!fs::exists(repo / "platform" / "simkit") && repo.has_parent_path() && repo != repo.parent_path())
    repo = repo.parent_path();
  ASSERT_TRUE(fs::exists(repo / "platform" / "simkit")) << fs::current_path();
  std::vector<Finding> all;
  // Shared by the three scans. Without the count, misspelled or empty directories would yield no
  // findings and the test would pass.
  int scanned = 0;
  for (const char* dir : {"platform/simkit", "platform/physics", "simulation"}) {
    auto f = Scan(repo / dir, scanned);
    all.insert(all.end(), f.begin(), f.end());
  }
  std::string report;
  for (const Finding& f : all) report += f.file + ":" + std::to_string(f.line) + ": " + f.what + "\n";
  EXPECT_GT(scanned, 10);  // the kit's own sources at least
  EXPECT_TRUE(all.empty()) << report;
}
