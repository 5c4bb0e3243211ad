#pragma once
// What layout asks of an element, and how content sits in a rectangle.
namespace Zr::Engine::UI {

// Where content sits in its rectangle.
enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
};

// Sizes an element offers its layout group. A negative value is "not given".
class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual float MinWidth() const { return -1.0f; }
  virtual float PreferredWidth() const { return -1.0f; }
  virtual float FlexibleWidth() const { return -1.0f; }
  virtual float MinHeight() const { return -1.0f; }
  virtual float PreferredHeight() const { return -1.0f; }
  virtual float FlexibleHeight() const { return -1.0f; }
  // Of several elements on one object, the highest priority that gives a value wins.
  virtual int LayoutPriority() const { return 0; }
};

}  // namespace Zr::Engine::UI
