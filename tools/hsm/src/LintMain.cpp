// hsm_lint <content folder>...: checks every graph ("*.hsm.json") below the folders; exit 1 on issues.
#include <iostream>

#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/HSM/Runtime/HSM.h"
#include "Kelvora/HSM/Tools/HSMLint.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: hsm_lint <content folder>...\n";
        return 2;
    }
    Engine::EngineModule();
    const Zr::Module& hsm = Kelvora::HSM::Module();
    // The game's modules join here as they are written, so their code states are known by name.
    Kelvora::DependencyInjection::EngineServiceCollection services;
    Kelvora::HSM::AddHSM(services, &hsm);

    std::size_t graphs = 0, issues = 0;
    for (int i = 1; i < argc; ++i) {
        Engine::World world;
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
