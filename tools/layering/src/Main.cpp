// layering_check <repository> <layer table> [<document>]: lists every include that crosses the
// layers the wrong way, every header outside its folder's include root and, with a document,
// every row of the document's layer table that differs from the layer table; exit 1 when there
// is one, 2 when the table cannot be read.
// layering_check --markdown <layer table>: prints the layer table as markdown rows.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ZibbleRaiders/Tools/Layering.h"

int main(int argc, char** argv) {
  using namespace ZibbleRaiders::Tools::Layering;
  const bool markdown = argc == 3 && std::string(argv[1]) == "--markdown";
  if (!markdown && argc != 3 && argc != 4) {
    std::cerr << "usage: layering_check <repository> <layer table> [<document>]\n"
                 "       layering_check --markdown <layer table>\n";
    return 2;
  }
  try {
    const LayerTable table = LayerTable::Load(argv[2]);
    if (markdown) {
      std::cout << MarkdownTable(table);
      return 0;
    }
    auto findings = Check(argv[1], table);
    if (argc == 4) {
      std::ifstream in(argv[3]);
      if (!in) throw std::invalid_argument(std::string("cannot read ") + argv[3]);
      std::ostringstream text;
      text << in.rdbuf();
      for (std::string& finding : CheckDocument(argv[3], text.str(), table))
        findings.push_back(std::move(finding));
    }
    for (const std::string& finding : findings) std::cout << finding << '\n';
    std::cout << table.Layers.size() << " layer(s), " << findings.size() << " finding(s)\n";
    return findings.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
}
