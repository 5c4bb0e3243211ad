#pragma once
// One hidden window with a GL context and the GL renderer for a whole test or benchmark program,
// made on first use. Without a display or GL, Error says why and both stay null.
#include <exception>
#include <memory>
#include <string>

#include "Engine/Platform/GlRenderer.h"
#include "Engine/Platform/Window.h"

namespace RenderTests {

struct Gl {
  std::unique_ptr<Zr::Engine::Platform::Window> Window;
  std::unique_ptr<Zr::Engine::Platform::GlRenderer> Renderer;
  std::string Error;
  static Gl& Instance() {
    static Gl gl = [] {
      Gl g;
      try {
        Zr::Engine::Platform::WindowOptions o;
        o.Title = "render tests";
        o.Width = 64;
        o.Height = 64;
        o.Hidden = true;
        o.VSync = false;
        o.Resizable = false;
        g.Window = std::make_unique<Zr::Engine::Platform::Window>(o);
        g.Renderer = std::make_unique<Zr::Engine::Platform::GlRenderer>();
      } catch (const std::exception& e) {
        g.Error = e.what();
        g.Renderer.reset();
        g.Window.reset();
      }
      return g;
    }();
    return gl;
  }
};

}  // namespace RenderTests
