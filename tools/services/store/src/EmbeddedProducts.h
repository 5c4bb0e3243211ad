#pragma once
// content/store/products.json, built into the service so that it runs without a content folder.
#include <string>

namespace LocalServices::Store {
const std::string& EmbeddedProducts();
}
