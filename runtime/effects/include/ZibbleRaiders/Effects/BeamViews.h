/*
 * Splits a beam into data held per view and one system that works on it. BeamView carries the
 * template's settings and the state of its running beam, while BeamViewSystem keeps just what
 * beams can share: the services and a material cache. The system is handed the view again in each
 * callback, from creation through ticks and interpolated frames to destruction.
 */
#pragma once
// Beam views (a repair or healing ray): a curved line from the firing muzzle to the target's
// surface, a loop sound at its middle, and the target drawn with an overlay material.
#include <memory>
#include <string>
#include <vector>

#include <Engine/Lines.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/EntityViews/CustomEntityViews.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Effects {

class BeamView final : public EntityViews::CustomEntityViewComponentOf<BeamView> {
 public:
  Zr::Engine::Ref<Zr::Engine::LineRenderer> m_line;
  Zr::Engine::Ref<Zr::Engine::Transform> m_startTransform;
  Zr::Engine::Ref<Zr::Engine::Transform> m_endTransform;
  float m_beamEndRadiusFactor = 0.5f;
  std::string m_overlayMaterial;
  float m_curveTangentFactor = 0.5f;
  // By the n + 2 rule of BeamPoints, 3 gives five line points: t = 0, 0.25, 0.5 and 0.75, then the
  // pulled-back end.
  int m_curvePointCount = 3;
  std::string m_loopSound;

  std::shared_ptr<Audio::AudioHandle> SoundHandle;
  Zr::Engine::Ref<Zr::Engine::Transform> SourceTransform;
  Zr::Engine::Ref<Zr::Engine::Transform> TargetTransform;
  float TargetColliderRadius = 0.0f;
  glm::vec3 TargetColliderOffset{0.0f};
  Simkit::EntityRef TargetEntity{};
  std::vector<glm::vec3> Points;  // the line's last points, in world space
  static void Reflect(Zr::ClassBuilder<BeamView>& c);
};

class BeamViewSystem final : public EntityViews::ViewSystem<BeamView>,
                             public Kelvora::DependencyInjection::IInject {
 public:
  void ViewComponentCreated(Simkit::Frame& frame, BeamView& c) override;
  void ViewComponentTick(Simkit::Frame& frame, BeamView& c) override;
  void ViewComponentLerp(Simkit::Frame& frame, BeamView& c, float lerp) override;
  // Gets no frame, unlike the other callbacks, so cleaning up has to rely on what the component
  // itself stored.
  void ViewComponentDestroyed(BeamView& c) override;
  void SetServices(std::shared_ptr<Audio::IAudioPlayer> player,
                   std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_audioPlayer = std::move(player);
    m_gameplayManager = std::move(gameplay);
  }
  // Leaves the audio player as it was, which is null if the two-argument form was never called.
  void SetServices(std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_gameplayManager = std::move(gameplay);
  }
  static void Reflect(Zr::ClassBuilder<BeamViewSystem>& c);

 private:
  Simkit::EntityView* EntityViewOf(Simkit::EntityRef entity) const;
  std::shared_ptr<Audio::IAudioPlayer> m_audioPlayer;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  // The materials are shared and const, so a beam cannot alter one for the others through this
  // map.
  std::map<std::string, std::shared_ptr<const Zr::Engine::Material>> m_materials;
};

}  // namespace ZibbleRaiders::Effects
