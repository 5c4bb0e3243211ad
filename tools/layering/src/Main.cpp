// layering_check <repository> <layer table>: lists every include that crosses the layers the
// wrong way; exit 1 when there is one, 2 when the table cannot be read.
#include <iostream>
#include <stdexcept>

#include "ZibbleRaiders/Tools/Layering.h"

int main(int argc, char** argv) {
  using namespace ZibbleRaiders::Tools::Layering;
  if (argc != 3) {
    std::cerr << "usage: layering_check <repository> <layer table>\n";
    return 2;
  }
  try {
    const LayerTable table = LayerTable::Load(argv[2]);
    const auto findings = Check(argv[1], table);
    for (const std::string& finding : findings) std::cout << finding << '\n';
    std::cout << table.Layers.size() << " layer(s), " << findings.size() << " finding(s)\n";
    return findings.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
}
