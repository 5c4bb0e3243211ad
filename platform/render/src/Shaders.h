#pragma once
// GLSL of the shader set. Each source is the body after the version line, which the renderer
// adds (desktop 3.3 core or ES 3.0).
namespace Zr::Engine::Platform::Shaders {

struct Source {
  const char* Name;
  const char* Vertex;
  const char* Fragment;
};

// Lit, Unlit, Particle, Terrain, Water, Overlay, Decal, FullScreen, then the renderer's own: UI, Sky,
// ShadowCaster, Blit.
const Source* Find(const char* name);

}  // namespace Zr::Engine::Platform::Shaders
