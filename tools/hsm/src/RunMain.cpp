// hsm_run <content folder> <root address> <entry> [script file]: runs a graph headless with its
// screens, driven by the script (see HSMHarness::RunScript), and prints the trace.
#include <fstream>
#include <iostream>
#include <sstream>

#include "Kelvora/HSM/Testing/HSMHarness.h"
#include "ZibbleRaiders/App/CompositionRoot.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: hsm_run <content folder> <root address> <entry> [script file]\n";
    return 2;
  }
  std::string script;
  if (argc > 4) {
    std::ifstream in(argv[4]);
    if (!in) {
      std::cerr << "cannot read " << argv[4] << '\n';
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    script = text.str();
  }
  try {
    Kelvora::HSM::Testing::HSMHarness harness(
        [](Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input) {
          return ZibbleRaiders::App::BuildServices(world, input);
        });
    harness.SetEcho(&std::cout);
    harness.SetContentRoot(argv[1]);
    harness.Start(argv[2], argv[3]);
    std::string error;
    if (!harness.RunScript(script, error)) {
      std::cerr << error << '\n';
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
