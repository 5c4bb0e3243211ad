// hsm_lint <content folder>...: checks every graph ("*.hsm.json") below the folders; exit 1 on issues.
#include <iostream>

#include "Engine/Input.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/HSM/Tools/HSMLint.h"
#include "ZibbleRaiders/App/CompositionRoot.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: hsm_lint <content folder>...\n";
    return 2;
  }
  // The client's container, so that every code state of the game is known by name.
  Zr::Engine::World host;
  Zr::Engine::Input::InputSystem input(host.Log());
  auto provider = ZibbleRaiders::App::BuildServices(host, input);

  std::size_t graphs = 0, issues = 0;
  for (int i = 1; i < argc; ++i) {
    Zr::Engine::World world;
    world.Assets().SetContentRoot(argv[i]);
    Kelvora::HSM::Tools::HSMLint lint(world.Assets());
    for (const std::string& address : Kelvora::HSM::Tools::HSMLint::FindGraphs(argv[i])) {
      lint.LintAddress(address);
      ++graphs;
    }
    for (const std::string& issue : lint.Issues()) std::cout << argv[i] << ": " << issue << '\n';
    issues += lint.Issues().size();
  }
  std::cout << graphs << " graph(s), " << issues << " issue(s)\n";
  return issues == 0 ? 0 : 1;
}
