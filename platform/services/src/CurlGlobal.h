#pragma once
// libcurl's process-wide set-up, done once before the first handle.
namespace Zr::Services::detail {
void EnsureCurl();
}
