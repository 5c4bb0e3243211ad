#pragma once
// The authored items content under content/items, built into the service so that it runs
// without a content folder.
#include <string>

namespace LocalServices::Items::EmbeddedContent {
const std::string& Catalogue();
const std::string& Deals();
const std::string& GameData();
const std::string& Service();
}  // namespace LocalServices::Items::EmbeddedContent
