#pragma once

namespace Zr::Engine {

// Backend data attached to an asset (GPU buffers and textures); released with the asset.
class GpuResource {
 public:
  virtual ~GpuResource() = default;
};

}  // namespace Zr::Engine
