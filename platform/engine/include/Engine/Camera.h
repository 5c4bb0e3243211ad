#pragma once
// A camera: projection maths only (drawing comes with the render backend).
//
// It looks along its transform's forward (local +Z) with local +Y up and +X to the right; the
// transform's scale is ignored. Viewport points run from (0, 0) at the lower left to (1, 1) at
// the upper right of the screen; screen points are the same in pixels of the world's screen
// size. The z of both is the distance in front of the camera along its forward, in world units
// (negative behind it). Perspective x and y of a point behind the camera come out mirrored, and
// a point in the camera's own plane (z = 0) has no viewport position: its x and y are NaN.
#include "Engine/GameObject.h"

#include <glm/glm.hpp>

namespace Engine {

struct Ray {
    glm::vec3 Origin{0.0f};
    glm::vec3 Direction{0.0f, 0.0f, 1.0f}; // unit length
    glm::vec3 GetPoint(float distance) const noexcept { return Origin + Direction * distance; }
};

class Camera final : public Behaviour {
public:
    // The vertical field of view in degrees, in (0, 180); default 60.
    float FieldOfView() const noexcept { return m_fieldOfView; }
    void SetFieldOfView(float degrees);
    // Both positive, near closer than far; defaults 0.3 and 1000. Only the projection matrix
    // uses them: the point mappings cover every depth.
    float NearClipPlane() const noexcept { return m_nearClipPlane; }
    float FarClipPlane() const noexcept { return m_farClipPlane; }
    void SetNearClipPlane(float distance);
    void SetFarClipPlane(float distance);
    bool Orthographic() const noexcept { return m_orthographic; }
    void SetOrthographic(bool orthographic) noexcept { m_orthographic = orthographic; }
    // Half the view's height in world units when orthographic; positive, default 5.
    float OrthographicSize() const noexcept { return m_orthographicSize; }
    void SetOrthographicSize(float size);

    // The world's screen size; the camera renders to the whole screen.
    int PixelWidth() const noexcept;
    int PixelHeight() const noexcept;
    float Aspect() const noexcept;

    // Camera space is right-handed looking down -Z, as the render backend expects.
    glm::mat4 WorldToCameraMatrix() const;
    // Clip space with depth in [-1, 1].
    glm::mat4 ProjectionMatrix() const;

    glm::vec3 WorldToViewportPoint(const glm::vec3& position) const;
    glm::vec3 WorldToScreenPoint(const glm::vec3& position) const;
    // The inverse mappings: z is the distance in front of the camera.
    glm::vec3 ViewportToWorldPoint(const glm::vec3& position) const;
    glm::vec3 ScreenToWorldPoint(const glm::vec3& position) const;
    // Starts on the near plane; perspective rays spread from the camera, orthographic ones run
    // along its forward.
    Ray ViewportPointToRay(const glm::vec2& position) const;
    Ray ScreenPointToRay(const glm::vec2& position) const;

    static void Reflect(Zr::ClassBuilder<Camera>& c);

private:
    glm::vec2 HalfExtent(float distance) const noexcept;

    float m_fieldOfView = 60.0f;
    float m_nearClipPlane = 0.3f;
    float m_farClipPlane = 1000.0f;
    bool m_orthographic = false;
    float m_orthographicSize = 5.0f;
};

} // namespace Engine
