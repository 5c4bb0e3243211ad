/*
 * Passes the process arguments to RunItemsServiceMain and returns its exit code.
 */
#include "ZibbleRaiders/LocalServices/Items/ItemsService.h"

int main(int argc, char** argv) { return LocalServices::Items::RunItemsServiceMain(argc, argv); }
