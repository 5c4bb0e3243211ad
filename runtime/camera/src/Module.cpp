/*
 * Describes the camera types to the reflection registry and bundles them into one module. Each
 * Reflect gives its type a registered name and lists the fields exposed under string names; Module
 * then registers the types together with the two modules they build on. Runtime state such as
 * timers, blend poses and the current behaviour isn't listed, since Init, OnStart and the updates
 * produce it.
 */
#include <Engine/Animation.h>
#include <Engine/Module.h>
#include <Engine/RecordList.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>

#include "ZibbleRaiders/Camera/GameplayCamera.h"

namespace ZibbleRaiders::Camera {

void RotationFrictionCurves::Reflect(Zr::ClassBuilder<RotationFrictionCurves>& c) {
  // The strings are separate from the C++ identifiers: renaming a member leaves its registered
  // name as it was, and the two have to be kept in step by hand.
  c.Name("ZibbleRaiders.Camera.RotationFrictionCurves")
      .Field<&RotationFrictionCurves::Positive>("Positive")
      .Field<&RotationFrictionCurves::Negative>("Negative");
}

void MapCameraView::Reflect(Zr::ClassBuilder<MapCameraView>& c) {
  c.Name("ZibbleRaiders.Camera.MapCameraView")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&MapCameraView::FieldOfView>("FieldOfView");
}

void MapCameraAnimation::Reflect(Zr::ClassBuilder<MapCameraAnimation>& c) {
  // The reference may stay unset, in which case Animation() falls back to the animator on the same
  // object.
  c.Name("ZibbleRaiders.Camera.MapCameraAnimation")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&MapCameraAnimation::m_animation>("m_animation");
}

void MapCameraBehaviour::Reflect(Zr::ClassBuilder<MapCameraBehaviour>& c) {
  // The interval is the one tunable value here. The views and the intro reference are looked up in
  // the scene by Init, so they aren't exposed.
  c.Name("ZibbleRaiders.Camera.MapCameraBehaviour")
      .Field<&MapCameraBehaviour::RandomInterval>("RandomInterval");
}

void ThirdPerson::Reflect(Zr::ClassBuilder<ThirdPerson>& c) {
  // Lists the tuning values and leaves out the private blend and look state. A new tuning member
  // has to be added here as well, or reflection won't know it.
  c.Name("ZibbleRaiders.Camera.ThirdPerson")
      .Field<&ThirdPerson::m_rotationYFriction>("m_rotationYFriction")
      .Field<&ThirdPerson::m_yRotLerpSpeed>("m_yRotLerpSpeed")
      .Field<&ThirdPerson::m_yRotResetTimeSeconds>("m_yRotResetTimeSeconds")
      .Field<&ThirdPerson::m_yRotDecayCurve>("m_yRotDecayCurve")
      .Field<&ThirdPerson::m_targetAnchorRange>("m_targetAnchorRange")
      .Field<&ThirdPerson::m_topAngleRange>("m_topAngleRange")
      .Field<&ThirdPerson::m_topAngleHeightFactor>("m_topAngleHeightFactor")
      .Field<&ThirdPerson::m_distanceRange>("m_distanceRange")
      .Field<&ThirdPerson::m_scaleDistanceByAspectRange>("m_scaleDistanceByAspectRange")
      .Field<&ThirdPerson::m_vehicleEnterInterpolationTime>("m_vehicleEnterInterpolationTime")
      .Field<&ThirdPerson::m_vehicleExitInterpolationTime>("m_vehicleExitInterpolationTime")
      .Field<&ThirdPerson::m_fieldOfView>("m_fieldOfView")
      .Field<&ThirdPerson::m_verticalOrHorizontal>("m_verticalOrHorizontal")
      .Field<&ThirdPerson::m_cameraCollisionRadius>("m_cameraCollisionRadius")
      .Field<&ThirdPerson::m_cameraCollisionLayerMask>("m_cameraCollisionLayerMask")
      .Field<&ThirdPerson::m_cameraCollisionQueryOptions>("m_cameraCollisionQueryOptions");
}

void GameplayCamera::Reflect(Zr::ClassBuilder<GameplayCamera>& c) {
  // Both behaviours are exposed as plain fields because the camera holds them by value, which
  // nests their own fields inside this type. The two services go through Inject instead of Field;
  // SetServices fills the same members where no container does.
  c.Name("ZibbleRaiders.Camera.GameplayCamera")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&GameplayCamera::m_thirdPersonSettings>("m_thirdPersonSettings")
      .Field<&GameplayCamera::m_mapCamera>("m_mapCamera")
      .Field<&GameplayCamera::m_camera>("m_camera")
      .Inject<&GameplayCamera::m_gameplayManager>("m_gameplayManager")
      .Inject<&GameplayCamera::m_input>("m_input");
}

void CameraLayerCullDistances::LayerCullDistance::Reflect(Zr::ClassBuilder<LayerCullDistance>& c) {
  c.Name("ZibbleRaiders.Camera.CameraLayerCullDistances.LayerCullDistance")
      .Field<&LayerCullDistance::LayerName>("LayerName")
      .Field<&LayerCullDistance::CullDistance>("CullDistance");
}

void CameraLayerCullDistances::Reflect(Zr::ClassBuilder<CameraLayerCullDistances>& c) {
  c.Name("ZibbleRaiders.Camera.CameraLayerCullDistances")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&CameraLayerCullDistances::m_cullDistances>("m_cullDistances");
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Camera", {&Zr::Engine::EngineModule(), &Kelvora::DependencyInjection::EngineModule()},
      [](Zr::ModuleBuilder& m) {
        // The nested types come before GameplayCamera, which has them as fields.
        m.Class<RotationFrictionCurves>()
            .Class<ICameraInput>()
            .Class<MapCameraView>()
            .Class<MapCameraAnimation>()
            .Class<MapCameraBehaviour>()
            .Class<ThirdPerson>()
            .Class<GameplayCamera>()
            .Class<CameraLayerCullDistances::LayerCullDistance>();
        // The list type is registered after its record and before the component whose
        // m_cullDistances is a vector of that record. Keep this order when adding another list of
        // records.
        Zr::Engine::RegisterRecordList<CameraLayerCullDistances::LayerCullDistance>();
        m.Class<CameraLayerCullDistances>();
      });
}

}  // namespace ZibbleRaiders::Camera
