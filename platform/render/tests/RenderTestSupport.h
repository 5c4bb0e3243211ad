#pragma once
// One hidden window and GL renderer for the whole test program, and the comparison of rendered
// pictures with the references checked in beside the tests.
//
// References live in tests/reference/<name>.png; every run writes what it rendered to
// <build>/platform/render/screenshots/<name>.png (and <name>.diff.png on a mismatch) for a
// person to look at. ZR_UPDATE_SCREENSHOTS=1 writes the references instead of comparing.
#include "Engine/Camera.h"
#include "Engine/Light.h"
#include "Engine/MeshBuilder.h"
#include "Engine/Module.h"
#include "Engine/Platform/GlRenderer.h"
#include "Engine/Platform/Image.h"
#include "Engine/Platform/Window.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Shader.h"
#include "Engine/Texture.h"
#include "Engine/Transform.h"
#include "Engine/World.h"

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "GlContext.h"

namespace RenderTests {

// Scene pieces the pictures share.
inline std::shared_ptr<Zr::Engine::Mesh> Cube(const glm::vec4& color) {
  Zr::Engine::MeshBuilder b;
  b.AddBox({}, color);
  return b.Build("Cube");
}

inline Zr::Engine::Camera& AddCamera(Zr::Engine::World& w, glm::vec3 pos, glm::vec3 target,
                                     const char* name = "Camera") {
  auto& go = w.CreateGameObject(name);
  go.GetTransform().SetLocalPosition(pos);
  go.GetTransform().SetLocalRotation(glm::quatLookAtLH(glm::normalize(target - pos), glm::vec3(0, 1, 0)));
  return go.AddComponent<Zr::Engine::Camera>();
}

inline Zr::Engine::Light& AddSun(Zr::Engine::World& w, glm::vec3 euler,
                                 Zr::Engine::LightShadows shadows = Zr::Engine::LightShadows::None) {
  auto& go = w.CreateGameObject("Sun");
  go.GetTransform().SetLocalRotation(glm::quat(glm::radians(euler)));
  auto& l = go.AddComponent<Zr::Engine::Light>();
  l.SetShadows(shadows);
  return l;
}

class GlTest : public ::testing::Test {
 protected:
  Zr::Engine::ManualClock Clock;
  std::unique_ptr<Zr::Engine::World> World;

  void SetUp() override {
    auto& gl = Gl::Instance();
    ASSERT_TRUE(gl.Renderer) << "No OpenGL context for the screenshot tests: " << gl.Error;
    gl.Window->MakeCurrent();
    Zr::Engine::EngineModule();
    Zr::Engine::RenderSettings::Reset();
    Zr::Engine::Shader::Globals().Clear();
    Zr::Engine::RenderPipelineManager::SetBackend(gl.Renderer.get());
    World = std::make_unique<Zr::Engine::World>(&Clock);
  }
  void TearDown() override {
    World.reset();
    Zr::Engine::RenderPipelineManager::SetPipeline(nullptr);
    Zr::Engine::RenderPipelineManager::SetBackend(nullptr);
    Zr::Engine::RenderSettings::Reset();
    Zr::Engine::Shader::Globals().Clear();
    if (auto& gl = Gl::Instance(); gl.Renderer) {
      gl.Renderer->SetScreenTarget(nullptr);
      for (auto& e : gl.Renderer->Errors()) ADD_FAILURE() << "Renderer: " << e;
    }
  }
  Zr::Engine::Platform::GlRenderer& Renderer() { return *Gl::Instance().Renderer; }

  // Renders frames of the world into an offscreen screen of that size and reads it back.
  Zr::Engine::Platform::Image RenderFrames(int width, int height, int frames = 1, double step = 1.0 / 60.0) {
    auto screen = std::make_shared<Zr::Engine::RenderTexture>(width, height, 24, 1);
    Renderer().SetScreenTarget(screen);
    World->SetScreenSize(width, height);
    for (int i = 0; i < frames; ++i) {
      Clock.Advance(step);
      World->Tick();
    }
    Zr::Engine::Platform::Image image;
    image.Rgba = Renderer().ReadPixels(nullptr, image.Width, image.Height);
    return image;
  }

  static Zr::Engine::Platform::Image ReadTexture(Zr::Engine::Platform::GlRenderer& r,
                                                 Zr::Engine::RenderTexture& t) {
    Zr::Engine::Platform::Image image;
    image.Rgba = r.ReadPixels(&t, image.Width, image.Height);
    return image;
  }

  // llvmpipe gives the same picture run after run; the tolerance covers rounding differences
  // between machines and versions (a few levels per channel on edges).
  static void ExpectMatchesReference(const std::string& name, const Zr::Engine::Platform::Image& actual,
                                     int tolerance = 24, double maxFraction = 0.01) {
    const std::filesystem::path out = std::filesystem::path(ZR_SCREENSHOT_DIR) / (name + ".png");
    const std::filesystem::path ref = std::filesystem::path(ZR_REFERENCE_DIR) / (name + ".png");
    Zr::Engine::Platform::WritePng(out, actual);
    const char* update = std::getenv("ZR_UPDATE_SCREENSHOTS");
    if (update && std::string(update) == "1") {
      Zr::Engine::Platform::WritePng(ref, actual);
      return;
    }
    Zr::Engine::Platform::Image expected;
    try {
      expected = Zr::Engine::Platform::ReadPng(ref);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "No reference picture for '" << name << "' (" << e.what()
                    << "); rendered: " << out.string() << " (ZR_UPDATE_SCREENSHOTS=1 makes it the reference)";
      return;
    }
    auto c = Zr::Engine::Platform::Compare(actual, expected, tolerance);
    ASSERT_TRUE(c.SameSize) << name << ": " << actual.Width << " x " << actual.Height
                            << " against a reference of " << expected.Width << " x " << expected.Height;
    const int allowed = static_cast<int>(maxFraction * actual.Width * actual.Height);
    if (c.PixelsOverTolerance > allowed) {
      auto diff = std::filesystem::path(ZR_SCREENSHOT_DIR) / (name + ".diff.png");
      Zr::Engine::Platform::WritePng(diff, Zr::Engine::Platform::Difference(actual, expected));
      ADD_FAILURE() << name << ": " << c.PixelsOverTolerance << " pixels differ by more than " << tolerance
                    << " (largest " << c.LargestDifference << "; " << allowed << " allowed); see "
                    << out.string() << " and " << diff.string();
    }
  }

  // The colour of one pixel (rows from the bottom).
  static glm::ivec4 Pixel(const Zr::Engine::Platform::Image& i, int x, int y) {
    const std::size_t k = (static_cast<std::size_t>(y) * i.Width + x) * 4;
    return {i.Rgba[k], i.Rgba[k + 1], i.Rgba[k + 2], i.Rgba[k + 3]};
  }
};

}  // namespace RenderTests
