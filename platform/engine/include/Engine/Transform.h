#pragma once
// Pose of a scene object and its place in the hierarchy (parent, ordered children).
#include "Engine/GameObject.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string_view>

namespace Zr::Engine {

class Transform : public Component {
 public:
  Transform() = default;

  // Local pose, relative to the parent.
  const glm::vec3& LocalPosition() const noexcept { return m_localPosition; }
  const glm::quat& LocalRotation() const noexcept { return m_localRotation; }
  const glm::vec3& LocalScale() const noexcept { return m_localScale; }
  void SetLocalPosition(const glm::vec3& p) noexcept { m_localPosition = p; }
  void SetLocalRotation(const glm::quat& r) noexcept { m_localRotation = glm::normalize(r); }
  void SetLocalScale(const glm::vec3& s) noexcept { m_localScale = s; }

  // World pose.
  glm::vec3 Position() const;
  glm::quat Rotation() const;
  glm::vec3 LossyScale() const;
  void SetPosition(const glm::vec3& p);
  void SetRotation(const glm::quat& r);
  void SetPositionAndRotation(const glm::vec3& p, const glm::quat& r);
  glm::mat4 LocalToWorldMatrix() const;
  glm::mat4 WorldToLocalMatrix() const;

  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  // Rotation only: neither scale nor position apply.
  glm::vec3 TransformDirection(const glm::vec3& d) const;
  glm::vec3 InverseTransformDirection(const glm::vec3& d) const;

  // Hierarchy.
  Transform* Parent() const noexcept;
  // Moves under `parent` (null: to the scene's roots). With worldPositionStays the world pose is
  // kept, otherwise the local pose. Re-parenting under itself or a descendant is refused.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  std::size_t ChildCount() const noexcept;
  Transform& GetChild(std::size_t index) const;
  std::size_t GetSiblingIndex() const;
  void SetSiblingIndex(std::size_t index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  // Descendant by a "/"-separated path of names (empty path: itself); null when absent.
  Transform* Find(std::string_view path) const;
  Transform& Root() const noexcept;
  bool IsChildOf(const Transform& other) const noexcept;

  static void Reflect(Zr::ClassBuilder<Transform>& c);

 private:
  glm::vec3 m_localPosition{0.0f};
  glm::quat m_localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 m_localScale{1.0f};
};

}  // namespace Zr::Engine
