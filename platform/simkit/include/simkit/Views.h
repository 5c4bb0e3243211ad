#pragma once
// The data side of entity views: the frame component that names the view asset an entity is
// shown with, that asset (the address of the client's view template) and the component's
// prototype, so that content can give an entity prototype its view. The engine side (the view
// behaviour, the view cache) is the client's.
#include <cstdint>
#include <string>

#include "simkit/Assets.h"

namespace Simkit {

class EntityViewAsset : public AssetObject {
 public:
  // Address of the view's object template; only the client reads it.
  std::string Template;
};

// The kit's frame component: the view asset an entity is shown with (0: none).
struct View {
  AssetRef<EntityViewAsset> Current;
};

class ViewPrototype final : public ComponentPrototypeOf<View> {
 public:
  AssetRef<EntityViewAsset> Current;
  void Materialize(Frame&, View& c, const MaterializationContext&) const override { c.Current = Current; }
};

// Registers View, after the game's components: every peer that simulates calls it in the same
// place, since it is part of the frame layout.
void RegisterViewComponent();

}  // namespace Simkit
