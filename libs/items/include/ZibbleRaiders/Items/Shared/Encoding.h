#pragma once
// The two JSON encodings of the items records, and the module that registers them.
#include "Zr/Reflection.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Items::Shared {

// Every request and response body: snake_case member names, matched exactly then ignoring case;
// null as absent; enumerations as numbers; ISO 8601 date-times; GUIDs as hyphenated text.
const Zr::Json::Options& HttpEncoding();
// The realtime match result and the in-memory copy of a deal: member names as the fields are
// named, read without regard to case; otherwise as above.
const Zr::Json::Options& PlainEncoding();

// The module "ZibbleRaiders.Items.Shared": the records and their containers.
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Items::Shared
