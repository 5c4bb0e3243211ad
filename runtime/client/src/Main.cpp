// zibbleraiders [--headless] [--services URL] [--room HOST:PORT] [--data DIR] [--content DIR] ...
#include <iostream>
#include <string>
#include <vector>

#include <Zr/Exceptions.h>

#include "ZibbleRaiders/Client/ClientProgram.h"

int main(int argc, char** argv) {
  using ZibbleRaiders::Client::ClientArguments;
  ClientArguments arguments;
  try {
    arguments = ClientArguments::Parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Zr::Exception& e) {
    std::cerr << e.Message() << "\n\n" << ClientArguments::Usage();
    return 2;
  }
  if (arguments.Help) {
    std::cout << ClientArguments::Usage();
    return 0;
  }
  // The program reports its own errors; this only keeps an escaped one from aborting.
  try {
    ZibbleRaiders::Client::ClientProgram program(arguments, std::cout, std::cerr);
    return program.Run();
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
}
