// Reading map content from JSON. Structural checks (sizes, counts, indices inside one asset)
// happen here; references between assets are checked when the assets have loaded.
#include <nlohmann/json.hpp>

#include <simkit/AssetJson.h>

#include "ZibbleRaiders/Simulation/Map/MapContent.h"
#include "ZibbleRaiders/Simulation/Map/SimTemplate.h"
#include "ZibbleRaiders/Simulation/Map/TerrainPalette.h"
#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

namespace ZibbleRaiders::Simulation {

namespace {

using nlohmann::json;
namespace J = Simkit::Json;

// Throws the common form of a member error; an enclosing In puts the location in front of it.
[[noreturn]] void Bad(const std::string& member, const std::string& what) {
  throw Simkit::FormatError("Member \"" + member + "\": " + what);
}

// Errors inside a nested object say where they are.
template <class F>
void In(const std::string& where, F&& f) {
  // Nested calls build a path from the outside in, such as In "GroundTypeMap": In "Paint[2]":
  // Member "Radius": must not be negative. Exceptions of other types pass through unchanged.
  try {
    f();
  } catch (const Simkit::FormatError& e) {
    throw Simkit::FormatError("In \"" + where + "\": " + e.what());
  }
}

// Null counts as absent. The pointer refers into object and is valid only as long as object is. A
// non-object throws because find would simply report no match on it, making a value of the wrong
// type look like a missing member.
const json* Member(const json& object, const char* name) {
  if (!object.is_object())
    throw Simkit::FormatError(std::string("Expected an object holding \"") + name + "\"");
  auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

const json& Array(const json& object, const char* name) {
  // Static because the function returns a reference, which must outlive the call when the member
  // is absent.
  static const json kEmpty = json::array();
  const json* m = Member(object, name);
  if (m == nullptr) return kEmpty;
  if (!m->is_array()) Bad(name, "expected an array");
  return *m;
}

// The range is checked on the 64-bit value before narrowing; 3000000000 is refused instead of
// wrapping to -1294967296.
int32_t GetInt32(const json& object, const char* name, int32_t fallback = 0) {
  const int64_t v = J::GetInt(object, name, fallback);
  if (v < INT32_MIN || v > INT32_MAX) Bad(name, "integer out of range");
  return static_cast<int32_t>(v);
}

// Checked before the cast, as 256 would otherwise turn into 0, which is a valid ground type index.
uint8_t GetByte(const json& object, const char* name, uint8_t fallback = 0) {
  const int64_t v = J::GetInt(object, name, fallback);
  if (v < 0 || v > 255) Bad(name, "must be 0 to 255");
  return static_cast<uint8_t>(v);
}

template <class T>
std::vector<AssetRef<T>> ReadRefs(const json& object, const char* name) {
  std::vector<AssetRef<T>> out;
  const json& list = Array(object, name);
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string member = std::string(name) + "[" + std::to_string(i) + "]";
    // The getters take an object and a member name, so an array element is copied into a
    // one-member object whose key carries its index, such as Templates[3]. The double braces make
    // the JSON library build an object here, not an array. The same device is used for vertices,
    // triangle indices, line points and legend entries.
    const json wrapper = {{member, list[i]}};
    out.push_back({J::GetUInt64(wrapper, member.c_str())});
  }
  return out;
}

FPQuaternion ReadRotation(const json& object, const char* name) { return J::GetFPQuaternion(object, name); }

// ---------------------------------------------------------------------------------------------
// Static templates

void ReadColliderBase(const json& j, StaticCollider3D& c) {
  // A missing Layer becomes 0, which passes the check.
  c.Layer = GetInt32(j, "Layer");
  if (c.Layer < 0 || c.Layer > 31) Bad("Layer", "must be 0 to 31");
}

// Extents are half sizes: vertices at x = 2 and x = 6 give centre 4 and extent 2. A single vertex
// gives zero extents, and no vertices give default bounds.
FPBounds3 BoundsOf(const std::vector<FPVector3>& vertices) {
  if (vertices.empty()) return {};
  FPVector3 mn = vertices[0], mx = vertices[0];
  for (const FPVector3& v : vertices) {
    mn = FPVector3::Min(mn, v);
    mx = FPVector3::Max(mx, v);
  }
  return {(mn + mx) / 2, (mx - mn) / 2};
}

// The $type text selects the concrete class. Ownership passes to the caller, and an unknown type
// is an error, so a misspelt collider cannot silently vanish from a template.
std::unique_ptr<SimTemplate::Component> ReadTemplateComponent(const json& j) {
  const std::string type = J::GetString(j, "$type");
  if (type == "StaticSphereCollider3D") {
    auto c = std::make_unique<StaticSphereCollider3D>();
    ReadColliderBase(j, *c);
    c->Position = J::GetFPVector3(j, "Position");
    c->Radius = J::GetFP(j, "Radius");
    if (c->Radius < FP::Zero) Bad("Radius", "must not be negative");
    return c;
  }
  if (type == "StaticBoxCollider3D") {
    auto c = std::make_unique<StaticBoxCollider3D>();
    ReadColliderBase(j, *c);
    c->Position = J::GetFPVector3(j, "Position");
    c->Rotation = J::GetFPVector3(j, "Rotation");
    c->Size = J::GetFPVector3(j, "Size");
    // Each axis is tested alone; a zero size is accepted, which permits flat boxes.
    if (c->Size.X < FP::Zero || c->Size.Y < FP::Zero || c->Size.Z < FP::Zero)
      Bad("Size", "must not be negative");
    return c;
  }
  if (type == "StaticMeshCollider3D") {
    auto c = std::make_unique<StaticMeshCollider3D>();
    ReadColliderBase(j, *c);
    // Vertices have to be read before Triangles, because every index is checked against their
    // final count.
    const json& vertices = Array(j, "Vertices");
    for (size_t i = 0; i < vertices.size(); ++i) {
      const std::string member = "Vertices[" + std::to_string(i) + "]";
      const json wrapper = {{member, vertices[i]}};
      c->Vertices.push_back(J::GetFPVector3(wrapper, member.c_str()));
    }
    const json& triangles = Array(j, "Triangles");
    // Refused before any index is read, so code that walks the list in steps of three never meets
    // a partial triangle.
    if (triangles.size() % 3 != 0)
      Bad("Triangles", "holds " + std::to_string(triangles.size()) + " indices, not three per triangle");
    for (size_t i = 0; i < triangles.size(); ++i) {
      const std::string member = "Triangles[" + std::to_string(i) + "]";
      const json wrapper = {{member, triangles[i]}};
      const int32_t index = GetInt32(wrapper, member.c_str());
      if (index < 0 || static_cast<size_t>(index) >= c->Vertices.size())
        Bad("Triangles", "index " + std::to_string(index) + " at " + std::to_string(i) + " is outside the " +
                             std::to_string(c->Vertices.size()) + " vertices");
      c->Triangles.push_back(index);
    }
    // Authored bounds are taken as given and are not compared with the vertices. Only when they
    // are absent or null are they computed.
    if (const json* b = Member(j, "Bounds")) {
      In("Bounds", [&] {
        c->Bounds.Center = J::GetFPVector3(*b, "Center");
        c->Bounds.Extents = J::GetFPVector3(*b, "Extents");
      });
      if (c->Bounds.Extents.X < FP::Zero || c->Bounds.Extents.Y < FP::Zero || c->Bounds.Extents.Z < FP::Zero)
        Bad("Bounds", "extents must not be negative");
    } else {
      c->Bounds = BoundsOf(c->Vertices);
    }
    return c;
  }
  throw Simkit::FormatError("Unknown template component type \"" + type + "\"");
}

void ReadSimTemplate(const json& j, SimTemplate& t, J::AssetLoader&) {
  t.SourceTemplate = J::GetString(j, "SourceTemplate");
  const json& components = Array(j, "Components");
  // Components keep their order in the JSON array. The first one that fails ends the whole read,
  // with its index in the message.
  for (size_t i = 0; i < components.size(); ++i)
    In("Components[" + std::to_string(i) + "]",
       [&] { t.Components.push_back(ReadTemplateComponent(components[i])); });
}

// ---------------------------------------------------------------------------------------------
// Palettes

void ReadGroundType(const json& j, TerrainGroundType& g) {
  g.Name = J::GetString(j, "Name");
  g.Impassable = J::GetBool(j, "Impassable");
  g.LowDetail = J::GetBool(j, "LowDetail");
  g.FogHeight = J::GetFP(j, "FogHeight");
  g.DamagePerSecond = J::GetFP(j, "DamagePerSecond");
  g.Drag = J::GetFP(j, "Drag");
  // Only the byte range is checked. Whether the value fits WaterTypes cannot be decided yet, since
  // ReadPalette reads the ground types before the water types.
  g.WaterType = GetByte(j, "WaterType");
  g.WaterHeight = J::GetFP(j, "WaterHeight");
  g.Smoothness = GetByte(j, "Smoothness");
  g.Height = J::GetFP(j, "Height");
  g.NoiseScale = J::GetFP(j, "NoiseScale");
  g.NoiseHeight = J::GetFP(j, "NoiseHeight");
  g.Texture1 = GetByte(j, "Texture1");
  g.Texture2 = GetByte(j, "Texture2");
  g.Texture3 = GetByte(j, "Texture3");
  g.Texture4 = GetByte(j, "Texture4");
  const json& entities = Array(j, "Entities");
  for (size_t i = 0; i < entities.size(); ++i)
    In("Entities[" + std::to_string(i) + "]", [&] {
      g.Entities.push_back(
          {GetByte(entities[i], "Chance"), J::GetAssetRef<MapTerrainEntityDef>(entities[i], "EntityDef")});
    });
}

void ReadEdgeType(const json& j, TerrainEdgeType& e) {
  e.Name = J::GetString(j, "Name");
  // Masks are read as signed 32-bit integers, so a mask with only ground type 31 set has to be
  // written as -2147483648; the unsigned form 2147483648 is out of range.
  e.TopMask = static_cast<TerrainTypeMask>(GetInt32(j, "TopMask"));
  e.BottomMask = static_cast<TerrainTypeMask>(GetInt32(j, "BottomMask"));
  e.TopHeightType = GetInt32(j, "TopHeightType");
  e.BottomHeightType = GetInt32(j, "BottomHeightType");
  e.Edge = J::GetAssetRef<SimTemplate>(j, "Edge");
  e.End1 = J::GetAssetRef<SimTemplate>(j, "End1");
  e.End2 = J::GetAssetRef<SimTemplate>(j, "End2");
  e.TopWidth = J::GetFP(j, "TopWidth");
  e.TopOffset = J::GetFP(j, "TopOffset");
  e.TopVerticalOffset = J::GetFP(j, "TopVerticalOffset");
  e.BottomWidth = J::GetFP(j, "BottomWidth");
  e.BottomOffset = J::GetFP(j, "BottomOffset");
  e.BottomVerticalOffset = J::GetFP(j, "BottomVerticalOffset");
  e.PieceLength = J::GetFP(j, "PieceLength");
  e.EndPieceLength = J::GetFP(j, "EndPieceLength");
  e.PositionSmoothing = GetInt32(j, "PositionSmoothing");
  e.NormalSmoothing = GetInt32(j, "NormalSmoothing");
  e.Straight = J::GetBool(j, "Straight");
  e.Rotation = J::GetFP(j, "Rotation");
  e.ColliderRotation = J::GetFP(j, "ColliderRotation");
  e.RemoveTerrainMesh = J::GetBool(j, "RemoveTerrainMesh");
}

void ReadPalette(const json& j, TerrainPalette& p, J::AssetLoader&) {
  p.TerrainMeshDetail = J::GetFP(j, "TerrainMeshDetail");
  const json& ground = Array(j, "GroundTypes");
  // Each entry is added first and then filled in place. The reference from emplace_back is used up
  // before the next entry is added, which matters because growth of the vector would invalidate
  // it. Edges below work the same way.
  for (size_t i = 0; i < ground.size(); ++i)
    In("GroundTypes[" + std::to_string(i) + "]",
       [&] { ReadGroundType(ground[i], p.GroundTypes.emplace_back()); });
  const json& water = Array(j, "WaterTypes");
  for (size_t i = 0; i < water.size(); ++i)
    In("WaterTypes[" + std::to_string(i) + "]", [&] {
      p.WaterTypes.push_back({J::GetString(water[i], "Name"), J::GetString(water[i], "Material")});
    });
  const json& edges = Array(j, "Edges");
  for (size_t i = 0; i < edges.size(); ++i)
    In("Edges[" + std::to_string(i) + "]", [&] { ReadEdgeType(edges[i], p.Edges.emplace_back()); });
  p.EntityPalettes = ReadRefs<EntityPalette>(j, "EntityPalettes");
  p.Material = J::GetString(j, "Material");
  p.EnvironmentTemplate = J::GetString(j, "EnvironmentTemplate");
}

// ---------------------------------------------------------------------------------------------
// Maps: the ground-type grid

// Every grid point as a fixed-point coordinate.
struct GridPainter {
  // Strokes write straight into this map's grid, so the grid must have its full size before a
  // painter is used.
  ZRMap& Map;

  void Set(int32_t x, int32_t y, uint8_t type) { Map.SetGroundType(x, y, type); }
  // Integer bounds of a fixed-point box, clipped to the grid.
  void Bounds(FP minX, FP minY, FP maxX, FP maxY, Int2& lo, Int2& hi) const {
    // Rounding outwards makes the range cover the whole shape and often a little more: 2.3 to 4.6
    // becomes 2 to 5. Callers therefore test each point again. For a box wholly off the grid, lo
    // ends up above hi on some axis and the callers' loops do nothing.
    lo = {std::max(0, FPMath::FloorToInt(minX)), std::max(0, FPMath::FloorToInt(minY))};
    hi = {std::min(Map.Width, FPMath::CeilToInt(maxX)), std::min(Map.Height, FPMath::CeilToInt(maxY))};
  }
  // Coordinates and radius are in grid steps and may be fractional. Points exactly on the rim are
  // painted: centre (5, 5) with radius 1 covers the centre and its four direct neighbours.
  // Comparing squares avoids a root.
  void Circle(FPVector2 c, FP r, uint8_t type) {
    Int2 lo, hi;
    Bounds(c.X - r, c.Y - r, c.X + r, c.Y + r, lo, hi);
    const FP r2 = r * r;
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t x = lo.x; x <= hi.x; ++x) {
        const FP dx = FP::FromInt(x) - c.X, dy = FP::FromInt(y) - c.Y;
        if (dx * dx + dy * dy <= r2) Set(x, y, type);
      }
  }
  // Paints all points within r of the segment, which gives it rounded ends.
  void Segment(FPVector2 a, FPVector2 b, FP r, uint8_t type) {
    Int2 lo, hi;
    Bounds(FPMath::Min(a.X, b.X) - r, FPMath::Min(a.Y, b.Y) - r, FPMath::Max(a.X, b.X) + r,
           FPMath::Max(a.Y, b.Y) + r, lo, hi);
    const FPVector2 d = b - a;
    const FP dd = FPVector2::Dot(d, d);
    const FP r2 = r * r;
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t x = lo.x; x <= hi.x; ++x) {
        const FPVector2 p{FP::FromInt(x), FP::FromInt(y)};
        // t is the place of the nearest segment point, 0 at a and 1 at b. For a = (0, 0), b = (4,
        // 0) and p = (6, 1) the quotient is 24 / 16 = 1.5, clamped to 1, so the distance is taken
        // to b and its square is 5. A segment of no length would divide by zero, so it uses a
        // itself.
        const FP t = dd == FP::Zero ? FP::Zero : FPMath::Clamp01(FPVector2::Dot(p - a, d) / dd);
        const FPVector2 q = p - (a + d * t);
        if (FPVector2::Dot(q, q) <= r2) Set(x, y, type);
      }
  }
};

// Points are mandatory, unlike fields that fall back to a default; null counts as missing too.
FPVector2 ReadPoint(const json& object, const char* name) {
  if (Member(object, name) == nullptr) Bad(name, "missing");
  return J::GetFPVector2(object, name);
}

// Applies one stroke to the grid. Type may be left out and is then 0, while an unknown Shape is an
// error.
void PaintShape(const json& j, GridPainter& painter) {
  const std::string shape = J::GetString(j, "Shape");
  const uint8_t type = GetByte(j, "Type");
  if (shape == "Rect") {
    const FPVector2 a = ReadPoint(j, "Min"), b = ReadPoint(j, "Max");
    Int2 lo, hi;
    // The widened range is narrowed again by the exact comparison in the loop: 2.3 to 4.6 scans 2
    // to 5 and paints 3 and 4. Both borders are included, and a Min above Max paints nothing.
    painter.Bounds(a.X, a.Y, b.X, b.Y, lo, hi);
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t x = lo.x; x <= hi.x; ++x)
        if (FP::FromInt(x) >= a.X && FP::FromInt(x) <= b.X && FP::FromInt(y) >= a.Y && FP::FromInt(y) <= b.Y)
          painter.Set(x, y, type);
  } else if (shape == "Circle") {
    const FP r = J::GetFP(j, "Radius");
    // Needed because the distance test uses only r * r, where the sign is lost.
    if (r < FP::Zero) Bad("Radius", "must not be negative");
    painter.Circle(ReadPoint(j, "Center"), r, type);
  } else if (shape == "Line") {
    const FP r = J::GetFP(j, "Radius");
    if (r < FP::Zero) Bad("Radius", "must not be negative");
    const json& points = Array(j, "Points");
    if (points.empty()) Bad("Points", "needs at least one point");
    std::vector<FPVector2> p;
    for (size_t i = 0; i < points.size(); ++i) {
      const std::string member = "Points[" + std::to_string(i) + "]";
      const json wrapper = {{member, points[i]}};
      p.push_back(ReadPoint(wrapper, member.c_str()));
    }
    // One point has no pair for the loop below, so it is painted as a segment of no length, which
    // is a disc.
    if (p.size() == 1) painter.Segment(p[0], p[0], r, type);
    // Neighbouring segments share an end point, and their round ends overlap there, so bends are
    // filled without gaps.
    for (size_t i = 0; i + 1 < p.size(); ++i) painter.Segment(p[i], p[i + 1], r, type);
  } else {
    Bad("Shape", "\"" + shape + "\" is not Rect, Circle or Line");
  }
}

void ReadGroundTypeMap(const json& j, ZRMap& map) {
  const json* grid = Member(j, "GroundTypeMap");
  if (grid == nullptr) Bad("GroundTypeMap", "missing");
  if (!grid->is_object()) Bad("GroundTypeMap", "expected {\"Rows\", \"Legend\"} or {\"Fill\", \"Paint\"}");
  // Grid points enclose the tiles, hence one more per axis: a map of 4 x 3 has 5 x 4 = 20 entries.
  // Width and Height must already be read and range-checked. Allocating here lets everything below
  // write by coordinate.
  map.GroundTypeMap.assign(static_cast<size_t>(map.Width + 1) * static_cast<size_t>(map.Height + 1), 0);
  In("GroundTypeMap", [&] {
    const json* rows = Member(*grid, "Rows");
    if (rows != nullptr) {
      // Rows already give a type to every point, so a Fill beside them would be contradictory.
      // Paint may follow either form.
      if (Member(*grid, "Fill") != nullptr) Bad("Fill", "cannot be given with Rows");
      const json* legend = Member(*grid, "Legend");
      if (legend == nullptr || !legend->is_object())
        Bad("Legend", "expected an object from characters to ground types");
      // Left uninitialised on purpose of the known table: an entry may be read only after known
      // confirms that the legend set it.
      uint8_t types[256];
      bool known[256] = {};
      for (auto it = legend->begin(); it != legend->end(); ++it) {
        // The size counts bytes, so a character outside ASCII, which takes several bytes in UTF-8,
        // is refused as well.
        if (it.key().size() != 1) Bad("Legend", "key \"" + it.key() + "\" is not one character");
        const std::string member = "Legend." + it.key();
        const json wrapper = {{member, it.value()}};
        types[static_cast<unsigned char>(it.key()[0])] = GetByte(wrapper, member.c_str());
        known[static_cast<unsigned char>(it.key()[0])] = true;
      }
      if (!rows->is_array() || rows->size() != static_cast<size_t>(map.Height + 1))
        Bad("Rows", "expected Height + 1 = " + std::to_string(map.Height + 1) + " rows");
      // The first row is the northern edge (y = Height), as the map is seen from above.
      for (size_t r = 0; r < rows->size(); ++r) {
        // With Height 3, row 0 fills y = 3 and row 3 fills y = 0.
        const int32_t y = map.Height - static_cast<int32_t>(r);
        const json& row = (*rows)[r];
        // The type is tested first because get_ref throws the JSON library's own exception on
        // anything but text, and In would not add the location to that.
        if (!row.is_string() ||
            row.get_ref<const std::string&>().size() != static_cast<size_t>(map.Width + 1))
          Bad("Rows", "row " + std::to_string(r) + " (y = " + std::to_string(y) +
                          ") must be text of Width + 1 = " + std::to_string(map.Width + 1) + " characters");
        const std::string& text = row.get_ref<const std::string&>();
        for (int32_t x = 0; x <= map.Width; ++x) {
          // Through unsigned char, bytes above 127 stay valid table indices; a plain char may be
          // negative.
          const unsigned char c = static_cast<unsigned char>(text[static_cast<size_t>(x)]);
          if (!known[c])
            Bad("Rows", "row " + std::to_string(r) + " column " + std::to_string(x) + ": character '" +
                            std::string(1, static_cast<char>(c)) + "' is not in the Legend");
          map.SetGroundType(x, y, types[c]);
        }
      }
    } else {
      // A missing Fill gives type 0 everywhere.
      const uint8_t fill = GetByte(*grid, "Fill");
      std::fill(map.GroundTypeMap.begin(), map.GroundTypeMap.end(), fill);
    }
    GridPainter painter{map};
    const json& paint = Array(*grid, "Paint");
    // Shapes are painted in array order, so where they overlap the later one wins.
    for (size_t i = 0; i < paint.size(); ++i)
      In("Paint[" + std::to_string(i) + "]", [&] { PaintShape(paint[i], painter); });
  });
}

// ---------------------------------------------------------------------------------------------
// Maps

void ReadWaypointSet(const json& j, AIWaypointData& set) {
  set.MoveType = static_cast<AIMoveType>(GetInt32(j, "MoveType"));
  const json& waypoints = Array(j, "Waypoints");
  for (size_t i = 0; i < waypoints.size(); ++i)
    In("Waypoints[" + std::to_string(i) + "]", [&] {
      // The reference stays valid while the links are read because only wp.links grows in the
      // meantime, not Waypoints.
      AIWaypoint& wp = set.Waypoints.emplace_back();
      wp.position = J::GetFPVector3(waypoints[i], "position");
      wp.radius = J::GetFP(waypoints[i], "radius");
      const json& links = Array(waypoints[i], "links");
      for (size_t k = 0; k < links.size(); ++k)
        In("links[" + std::to_string(k) + "]", [&] {
          // A link may name a waypoint further down the list, so its target cannot be checked
          // against the count at this point. InitPaths ignores targets outside the set.
          wp.links.push_back({GetInt32(links[k], "targetWpIndex"),
                              static_cast<AIWaypointLinkFlags>(GetInt32(links[k], "flags"))});
        });
    });
}

void ReadMap(const json& j, ZRMap& map, J::AssetLoader&) {
  map.Width = GetInt32(j, "Width");
  map.Height = GetInt32(j, "Height");
  // These limits come before any use of the sizes: they keep Width + 1 from overflowing and cap
  // the grid at 513 x 513 = 263169 bytes.
  if (map.Width < 1 || map.Width > ZRMap::MaxSize)
    Bad("Width", "must be 1 to " + std::to_string(ZRMap::MaxSize));
  if (map.Height < 1 || map.Height > ZRMap::MaxSize)
    Bad("Height", "must be 1 to " + std::to_string(ZRMap::MaxSize));
  const json& sets = Array(j, "WaypointData");
  for (size_t i = 0; i < sets.size(); ++i)
    In("WaypointData[" + std::to_string(i) + "]",
       [&] { ReadWaypointSet(sets[i], map.WaypointData.emplace_back()); });
  // Without FogColor the map keeps its default colour. When it is given, alpha may be omitted and
  // is then one.
  if (const json* fog = Member(j, "FogColor"))
    In("FogColor", [&] {
      map.FogColor = {J::GetFP(*fog, "R"), J::GetFP(*fog, "G"), J::GetFP(*fog, "B"),
                      J::GetFP(*fog, "A", FP::One)};
    });
  map.MapTemplate = J::GetString(j, "MapTemplate");
  map.TerrainPalette = J::GetAssetRef<TerrainPalette>(j, "TerrainPalette");
  // Depends on the checked Width and Height above; moving it before them would size the grid
  // wrongly.
  ReadGroundTypeMap(j, map);
  const json& entities = Array(j, "Entities");
  for (size_t i = 0; i < entities.size(); ++i)
    In("Entities[" + std::to_string(i) + "]", [&] {
      const json& e = entities[i];
      MapEntity& entry = map.Entities.emplace_back();
      entry.Position = J::GetFPVector3(e, "Position");
      entry.Rotation = J::GetFP(e, "Rotation");
      // Scale defaults to one on each axis, so an entry that omits it keeps its natural size.
      entry.Scale = J::GetFPVector3(e, "Scale", FPVector3::One);
      if (Member(e, "Asset") == nullptr) Bad("Asset", "missing");
      // Stored as a plain id because the entry may refer to different asset types. The type is
      // settled by a lookup later, as GetMapEntitiesOfType does, skipping entries that are not of
      // the wanted type.
      entry.Asset = {J::GetUInt64(e, "Asset")};
      entry.Team = GetInt32(e, "Team");
      entry.Id = GetInt32(e, "Id");
    });
  map.GameModePrototype = J::GetAssetRef<EntityPrototype>(j, "GameModePrototype");
  map.MapData = J::GetAssetRef<AssetObject>(j, "MapData");
}

// ---------------------------------------------------------------------------------------------
// Smaller assets

void ReadEntityDef(const json& j, MapTerrainEntityDef& d, J::AssetLoader&) {
  d.Prototype = J::GetAssetRef<EntityPrototype>(j, "Prototype");
  d.RandomSlant = J::GetFP(j, "RandomSlant");
  d.RotateToNormal = J::GetFP(j, "RotateToNormal");
  d.Radius = J::GetFP(j, "Radius");
}

void ReadEntityPalette(const json& j, EntityPalette& p, J::AssetLoader&) {
  p.EntityPrototypes = ReadRefs<EntityPrototype>(j, "EntityPrototypes");
  p.Templates = ReadRefs<SimTemplate>(j, "Templates");
}

void ReadMapData(const json& j, ZibbleRaidersMapData& d, J::AssetLoader&) {
  d.AssetRefEntityPrototypes = ReadRefs<EntityPrototype>(j, "AssetRefEntityPrototypes");
  const json& transforms = Array(j, "OriginalMapItemTransformDataArray");
  for (size_t i = 0; i < transforms.size(); ++i)
    In("OriginalMapItemTransformDataArray[" + std::to_string(i) + "]", [&] {
      // As with map entities, an omitted Scale means one on each axis.
      d.OriginalMapItemTransformDataArray.push_back(
          {J::GetFPVector3(transforms[i], "Position"), ReadRotation(transforms[i], "Rotation"),
           J::GetFPVector3(transforms[i], "Scale", FPVector3::One)});
    });
}

}  // namespace

// Clears the set first because the reader appends waypoints to whatever is there. If reading
// throws, the set is left partly filled. No paths are computed here, so InitPaths has to run
// before costs or next steps are asked for.
void ReadWaypointData(const nlohmann::json& j, AIWaypointData& set) {
  set = AIWaypointData{};
  ReadWaypointSet(j, set);
}

// Ties type names to readers without reading anything. The readers share one signature, which is
// why each takes a loader it does not use.
void RegisterMapAssets(J::AssetLoader& loader) {
  loader.RegisterAsset<ZRMap>("ZRMap", ReadMap);
  loader.RegisterAsset<TerrainPalette>("TerrainPalette", ReadPalette);
  loader.RegisterAsset<SimTemplate>("SimTemplate", ReadSimTemplate);
  loader.RegisterAsset<MapTerrainEntityDef>("MapTerrainEntityDef", ReadEntityDef);
  loader.RegisterAsset<EntityPalette>("EntityPalette", ReadEntityPalette);
  loader.RegisterAsset<ZibbleRaidersMapData>("ZibbleRaidersMapData", ReadMapData);
}

// The loader lives only for this call and the results go into db. A caller that registers further
// asset types makes its own loader and passes it to RegisterMapAssets.
void LoadMapContent(std::string_view jsonText, Simkit::AssetDB& db) {
  J::AssetLoader loader;
  RegisterMapAssets(loader);
  loader.Load(jsonText, db);
}

}  // namespace ZibbleRaiders::Simulation
