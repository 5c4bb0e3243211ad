// zr_content <content folder> <output folder>: generates the assets described under
// <content folder>/generate into <output folder> (run by the build).
#include "Content/Generate.h"

#include "Engine/Module.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zr_content <content folder> <output folder>\n");
    return 2;
  }
  try {
    Zr::Engine::EngineModule();
    const auto count = Content::GenerateAll(std::filesystem::path(argv[1]) / "generate", argv[2]);
    std::printf("zr_content: %zu assets in %s\n", count, argv[2]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zr_content: %s\n", e.what());
    return 1;
  }
}
