/*
 * Passes the command line to RunStoreServiceMain and returns its exit code.
 */
#include "LocalServices/Store/StoreService.h"

int main(int argc, char** argv) { return LocalServices::Store::RunStoreServiceMain(argc, argv); }
