/*
 * Holds the GLSL text of the renderer's programs and finds a vertex and fragment pair by name. Two
 * macros paste shared text into the strings: one gives the mesh vertex inputs and skinning, the
 * other the light, shadow, ambient, occlusion and fog functions. A vertex stage passes world
 * position, normal, colour and UV to the fragment stage, where the lit shaders call Light first
 * and then Fog on its result. The joining happens in the C++ source, so a shader body must not
 * define again what its macro already defines. The strings carry no #version line, so the caller
 * has to put one in front before compiling.
 */
#include "Shaders.h"

#include <cstring>

namespace Zr::Engine::Platform::Shaders {

namespace {

// Vertex input of every mesh shader, skinning, and what the fragment stages receive.
#define ZR_MESH_VERTEX_HEAD                                                                                \
  "layout(location = 0) in vec3 a_Position;\n"                                                             \
  "layout(location = 1) in vec3 a_Normal;\n"                                                               \
  "layout(location = 2) in vec4 a_Color;\n"                                                                \
  "layout(location = 3) in vec2 a_UV;\n"                                                                   \
  "layout(location = 4) in vec4 a_BoneIndex;\n"                                                            \
  "layout(location = 5) in vec4 a_BoneWeight;\n"                                                           \
  "uniform mat4 u_Model;\n"                                                                                \
  "uniform mat4 u_View;\n"                                                                                 \
  "uniform mat4 u_Proj;\n"                                                                                 \
  "uniform int u_Skinned;\n"                                                                               \
  "uniform mat4 u_Skin[48];\n"                                                                             \
  "out vec3 v_WorldPos;\n"                                                                                 \
  "out vec3 v_Normal;\n"                                                                                   \
  "out vec4 v_Color;\n"                                                                                    \
  "out vec2 v_UV;\n"                                                                                       \
  "mat4 ObjectToWorld() {\n"                                                                               \
  "  if (u_Skinned == 0) return u_Model;\n"                                                                \
  "  return u_Skin[int(a_BoneIndex.x)] * a_BoneWeight.x + u_Skin[int(a_BoneIndex.y)] * a_BoneWeight.y +\n" \
  "         u_Skin[int(a_BoneIndex.z)] * a_BoneWeight.z + u_Skin[int(a_BoneIndex.w)] * a_BoneWeight.w;\n"  \
  "}\n"

// Lighting shared by the lit shaders: one directional light, flat or three-colour ambient, the
// ambient-occlusion volume, distance and height fog.
#define ZR_LIGHTING \
  "uniform vec3 u_CameraPos;\n"                                                                            \
  "uniform int u_HasLight;\n"                                                                              \
  "uniform vec3 u_LightDir;\n"                                                                             \
  "uniform vec3 u_LightColor;\n"                                                                           \
  "uniform int u_AmbientMode;\n"                                                                           \
  "uniform vec3 u_AmbientFlat;\n"                                                                          \
  "uniform vec3 u_AmbientSky;\n"                                                                           \
  "uniform vec3 u_AmbientEquator;\n"                                                                       \
  "uniform vec3 u_AmbientGround;\n"                                                                        \
  "uniform int u_Fog;\n"                                                                                   \
  "uniform vec3 u_FogColor;\n"                                                                             \
  "uniform float u_FogStart;\n"                                                                            \
  "uniform float u_FogEnd;\n"                                                                              \
  "uniform sampler3D _AO3DTexture;\n"                                                                      \
  "uniform float _AOOffset;\n"                                                                             \
  "uniform float _AOMultiplier;\n"                                                                         \
  "uniform vec4 _AO3DBoundsMin;\n"                                                                         \
  "uniform vec4 _AO3DBoundsInvSize;\n"                                                                     \
  "uniform float _FogParamsZ;\n"                                                                           \
  "uniform float _HeightFogMultiplier;\n"                                                                  \
  "uniform float _HeightFogExponent;\n"                                                                    \
  /* The main light's shadow: receivers are pushed out along the normal by about a texel so that */ \
  /* surfaces do not shadow themselves, and the shadow fades over the last tenth of its distance. */ \
  "uniform int u_Shadows;\n"                                                                                \
  "uniform int u_ShadowSoft;\n"                                                                             \
  "uniform mat4 u_ShadowMatrix;\n"                                                                          \
  "uniform float u_ShadowDistance;\n"                                                                       \
  "uniform float u_ShadowTexel;\n"                                                                          \
  "uniform sampler2DShadow u_ShadowMap;\n"                                                                  \
  "float Shadow(vec3 p, vec3 n) {\n"                                                                        \
  "  if (u_Shadows == 0) return 1.0;\n"                                                                     \
  "  float d = length(p - u_CameraPos);\n"                                                                  \
  "  if (d >= u_ShadowDistance) return 1.0;\n"                                                              \
  "  vec4 s = u_ShadowMatrix * vec4(p + n * (u_ShadowTexel * 1.5), 1.0);\n"                                 \
  "  vec3 c = s.xyz / s.w * 0.5 + 0.5;\n"                                                                   \
  "  if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;\n"                 \
  "  float lit = 0.0;\n"                                                                                    \
  "  if (u_ShadowSoft == 1) {\n"                                                                            \
  "    vec2 t = vec2(1.0 / float(textureSize(u_ShadowMap, 0).x));\n"                                        \
  "    for (int y = -1; y <= 1; ++y)\n"                                                                     \
  "      for (int x = -1; x <= 1; ++x) lit += texture(u_ShadowMap, vec3(c.xy + vec2(x, y) * t, c.z));\n"    \
  "    lit /= 9.0;\n"                                                                                       \
  "  } else {\n"                                                                                            \
  "    lit = texture(u_ShadowMap, c);\n"                                                                    \
  "  }\n"                                                                                                   \
  "  float fade = clamp((u_ShadowDistance - d) / (0.1 * u_ShadowDistance), 0.0, 1.0);\n"                    \
  "  return mix(1.0, lit, fade);\n"                                                                         \
  "}\n"                                                                                                     \
  "vec3 Ambient(vec3 n) {\n"                                                                               \
  "  if (u_AmbientMode == 3) return u_AmbientFlat;\n"                                                      \
  "  float up = clamp(n.y, -1.0, 1.0);\n"                                                                  \
  "  return up >= 0.0 ? mix(u_AmbientEquator, u_AmbientSky, up) : mix(u_AmbientEquator, u_AmbientGround, " \
  "-up);\n"                                                                                                \
  "}\n"                                                                                                    \
  "float Occlusion(vec3 p) {\n"                                                                            \
  "  if (_AOMultiplier == 0.0) return 0.0;\n"                                                              \
  "  vec3 uvw = (p - _AO3DBoundsMin.xyz) * _AO3DBoundsInvSize.xyz;\n"                                      \
  "  return clamp((texture(_AO3DTexture, uvw).r + _AOOffset) * _AOMultiplier, 0.0, 1.0);\n"                \
  "}\n"                                                                                                    \
  "vec3 Light(vec3 albedo, vec3 n, vec3 p) {\n"                                                            \
  "  vec3 ambient = Ambient(n) * (1.0 - Occlusion(p));\n"                                                  \
  "  vec3 direct = vec3(0.0);\n"                                                                           \
  "  if (u_HasLight == 1) direct = u_LightColor * max(dot(n, -u_LightDir), 0.0) * Shadow(p, n);\n"        \
  "  return albedo * (ambient + direct);\n"                                                                \
  "}\n"                                                                                                    \
  "vec3 Fog(vec3 c, vec3 p) {\n"                                                                           \
  "  float d = length(p - u_CameraPos);\n"                                                                 \
  "  float f = 0.0;\n"                                                                                     \
  "  if (u_Fog == 1 && u_FogEnd > u_FogStart) f = clamp((d - u_FogStart) / (u_FogEnd - u_FogStart), 0.0, " \
  "1.0);\n"                                                                                                \
  "  if (_HeightFogMultiplier > 0.0) {\n"                                                                  \
  "    float reach = _FogParamsZ < 0.0 ? clamp((d - u_FogStart) * -_FogParamsZ, 0.0, 1.0) : 1.0;\n"        \
  "    float h = _HeightFogMultiplier * exp(-_HeightFogExponent * max(p.y, 0.0)) * reach;\n"               \
  "    f = max(f, clamp(h, 0.0, 1.0));\n"                                                                  \
  "  }\n"                                                                                                  \
  "  return mix(c, u_FogColor, f);\n"                                                                      \
  "}\n"                                                                                                    \
  "float Hash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }\n"

// ObjectToWorld picks the matrix: u_Model when u_Skinned is 0, otherwise a blend of four u_Skin
// matrices. The blend leaves u_Model out, so the skin matrices must already lead to world space.
// Bone indices must lie in 0 to 47, the size of the array, and the weights must add up to 1: a sum
// of 0.5 would halve v_WorldPos, and with it the fog, shadow and dissolve lookups that use it.
// Normals go through the matrix's upper 3 by 3 part, which suits rotation and uniform scale; the
// fragment stages that use the normal restore its length.
const char* kMeshVertex = ZR_MESH_VERTEX_HEAD
    "void main() {\n"
    "  mat4 m = ObjectToWorld();\n"
    "  vec4 wp = m * vec4(a_Position, 1.0);\n"
    "  v_WorldPos = wp.xyz;\n"
    "  v_Normal = mat3(m) * a_Normal;\n"
    "  v_Color = a_Color;\n"
    "  v_UV = a_UV;\n"
    "  gl_Position = u_Proj * u_View * wp;\n"
    "}\n";

// Vertex alpha 0.25 gives team 0.75, so the colour is mostly tinted by _TeamColor; the output
// alpha comes from _Color and the texture instead. Back faces turn the normal round so that both
// sides are lit. Light negates u_LightDir, so it must point away from the light and have unit
// length. Occlusion dims the ambient part and Shadow the direct part. Emission is added after
// Light, so shadows do not dim it, but before Fog, so distance still hides it. With fog from 10 to
// 50, a point 30 away is half fogged; height fog takes over where it is stronger instead of adding
// to that.
const char* kLitFragment =
    "in vec3 v_WorldPos;\nin vec3 v_Normal;\nin vec4 v_Color;\nin vec2 v_UV;\n"
    "out vec4 o_Color;\n" ZR_LIGHTING
    "uniform vec4 _Color;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 _TeamColor;\n"
    "uniform vec4 _EmissionColor;\n"
    "uniform float _Emission_Generic_Multiplier;\n"
    "uniform float _DissolveAmount;\n"
    "void main() {\n"
    "  if (_DissolveAmount > 0.0 && Hash(floor(v_WorldPos * 10.0)) < _DissolveAmount) discard;\n"
    "  vec4 tex = texture(_MainTex, v_UV);\n"
    // Vertex alpha below 1 marks the team-coloured parts of a model.
    "  float team = 1.0 - v_Color.a;\n"
    "  vec3 albedo = v_Color.rgb * mix(vec3(1.0), _TeamColor.rgb, team) * tex.rgb * _Color.rgb;\n"
    "  vec3 n = normalize(v_Normal);\n"
    "  if (!gl_FrontFacing) n = -n;\n"
    "  vec3 c = Light(albedo, n, v_WorldPos) + _EmissionColor.rgb * _Emission_Generic_Multiplier;\n"
    "  o_Color = vec4(Fog(c, v_WorldPos), _Color.a * tex.a);\n"
    "}\n";

// Colour skips lighting and fog, and _Alpha and _Main_Multiplier scale only the opacity. The
// shader has its own Hash because it does not paste the lighting macro; adding that macro would
// define the function twice and fail to compile. The formula matches the macro's, so the same
// place dissolves alike in lit and unlit objects. Positions are cut into cells of 0.1 world units:
// x from 1.2 up to 1.3 falls in cell 12, so a cell vanishes as a whole. With _DissolveAmount at
// 0.3 about three cells in ten are dropped, and at 1 all of them, as Hash stays below 1.
const char* kUnlitFragment =
    "in vec3 v_WorldPos;\nin vec3 v_Normal;\nin vec4 v_Color;\nin vec2 v_UV;\n"
    "out vec4 o_Color;\n"
    "uniform vec4 _Color;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform float _Alpha;\n"
    "uniform float _Main_Multiplier;\n"
    "uniform float _DissolveAmount;\n"
    "float Hash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }\n"
    "void main() {\n"
    "  if (_DissolveAmount > 0.0 && Hash(floor(v_WorldPos * 10.0)) < _DissolveAmount) discard;\n"
    "  vec4 c = v_Color * texture(_MainTex, v_UV) * _Color;\n"
    "  o_Color = vec4(c.rgb, c.a * _Alpha * _Main_Multiplier);\n"
    "}\n";

// Billboards with a soft round shape; the dissolve eats them from the edge.
const char* kParticleFragment =
    "in vec3 v_WorldPos;\nin vec3 v_Normal;\nin vec4 v_Color;\nin vec2 v_UV;\n"
    "out vec4 o_Color;\n"
    "uniform vec4 _Color;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform float _DissolveAmount;\n"
    "void main() {\n"
    "  float r = length(v_UV * 2.0 - 1.0);\n"
    "  float shape = 1.0 - smoothstep(0.55, 1.0, r);\n"
    "  if (_DissolveAmount > 0.0 && r > 1.0 - _DissolveAmount) discard;\n"
    "  vec4 c = v_Color * texture(_MainTex, v_UV) * _Color;\n"
    "  o_Color = vec4(c.rgb, c.a * shape);\n"
    "}\n";

// The terrain: four ground colours weighted by the control texture, with a little grain.
const char* kTerrainFragment =
    "in vec3 v_WorldPos;\nin vec3 v_Normal;\nin vec4 v_Color;\nin vec2 v_UV;\n"
    "out vec4 o_Color;\n" ZR_LIGHTING
    "uniform sampler2D _ControlTex;\n"
    "uniform vec4 _GroundColor0;\n"
    "uniform vec4 _GroundColor1;\n"
    "uniform vec4 _GroundColor2;\n"
    "uniform vec4 _GroundColor3;\n"
    "uniform vec4 _MapSize;\n"
    "uniform float _MapEdgeExtensionDistance;\n"
    "void main() {\n"
    "  vec4 w = texture(_ControlTex, v_UV);\n"
    "  float sum = w.r + w.g + w.b + w.a;\n"
    "  w = sum > 0.001 ? w / sum : vec4(1.0, 0.0, 0.0, 0.0);\n"
    "  vec3 albedo = _GroundColor0.rgb * w.r + _GroundColor1.rgb * w.g + _GroundColor2.rgb * w.b + "
    "_GroundColor3.rgb * w.a;\n"
    "  albedo *= 0.92 + 0.16 * Hash(floor(v_WorldPos * 2.0));\n"
    "  vec3 n = normalize(v_Normal);\n"
    "  o_Color = vec4(Fog(Light(albedo, n, v_WorldPos), v_WorldPos), 1.0);\n"
    "}\n";

// Water of one type over the terrain chunks: lifted to the water height, shown where the water
// type texture says so, deeper water darker.
const char* kWaterVertex = ZR_MESH_VERTEX_HEAD
    "uniform sampler2D _WaterHeightTex;\n"
    "void main() {\n"
    "  vec4 wp = u_Model * vec4(a_Position, 1.0);\n"
    "  float h = (texture(_WaterHeightTex, a_UV).r * 255.0 / 127.5 - 1.0) * 20.0;\n"
    "  wp.y = h;\n"
    "  v_WorldPos = wp.xyz;\n"
    "  v_Normal = vec3(0.0, 1.0, 0.0);\n"
    "  v_Color = a_Color;\n"
    "  v_UV = a_UV;\n"
    "  gl_Position = u_Proj * u_View * wp;\n"
    "}\n";

// _WaterType selects the channel to draw: (0, 1, 0, 0) makes the mask the green value, and points
// below 0.02 are dropped. The ground height is decoded as in the water vertex stage, byte 0 being
// -20 and byte 255 being 20, so the two formulas must change together or the depth goes wrong.
// Water at 0 over ground at -1.5 gives depth 0.5, and 3 units or more gives the full deep colour.
// Depth also raises opacity: with _Color.a 0.6 and mask 1, depth 0.5 gives 0.8. The sun's
// highlight is added before Fog so that distant water loses it too.
const char* kWaterFragment =
    "in vec3 v_WorldPos;\nin vec3 v_Normal;\nin vec4 v_Color;\nin vec2 v_UV;\n"
    "out vec4 o_Color;\n" ZR_LIGHTING
    "uniform sampler2D _WaterTypeTex;\n"
    "uniform sampler2D _TerrainHeightTex;\n"
    "uniform vec4 _WaterType;\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 _DeepColor;\n"
    "void main() {\n"
    "  float mask = dot(texture(_WaterTypeTex, v_UV), _WaterType);\n"
    "  if (mask < 0.02) discard;\n"
    "  float ground = (texture(_TerrainHeightTex, v_UV).r * 255.0 / 127.5 - 1.0) * 20.0;\n"
    "  float depth = clamp((v_WorldPos.y - ground) / 3.0, 0.0, 1.0);\n"
    "  vec3 albedo = mix(_Color.rgb, _DeepColor.rgb, depth);\n"
    "  vec3 c = Light(albedo, vec3(0.0, 1.0, 0.0), v_WorldPos);\n"
    "  if (u_HasLight == 1) {\n"
    "    vec3 v = normalize(u_CameraPos - v_WorldPos);\n"
    "    c += u_LightColor * pow(max(dot(reflect(u_LightDir, vec3(0.0, 1.0, 0.0)), v), 0.0), 40.0) * 0.5;\n"
    "  }\n"
    "  o_Color = vec4(Fog(c, v_WorldPos), mask * mix(_Color.a, 1.0, depth));\n"
    "}\n";

// Drawn again over an object: a glow strongest at its silhouette.
const char* kOverlayFragment =
    "in vec3 v_WorldPos;\nin vec3 v_Normal;\nin vec4 v_Color;\nin vec2 v_UV;\n"
    "out vec4 o_Color;\n"
    "uniform vec3 u_CameraPos;\n"
    "uniform vec4 _Color;\n"
    "uniform float _Burning_Intensity;\n"
    "void main() {\n"
    "  vec3 n = normalize(v_Normal);\n"
    "  vec3 v = normalize(u_CameraPos - v_WorldPos);\n"
    "  float rim = pow(1.0 - abs(dot(n, v)), 2.0);\n"
    "  float strength = (0.35 + 0.65 * rim) * (1.0 + _Burning_Intensity);\n"
    "  o_Color = vec4(_Color.rgb, clamp(_Color.a * strength, 0.0, 1.0));\n"
    "}\n";

// A decal over a surface drawn again: the surface's points inside the decal's box take the
// decal's texture, lit as the surface is, fading out on surfaces that turn away from the
// projection and towards the box's near and far faces.
const char* kDecalFragment =
    "in vec3 v_WorldPos;\nin vec3 v_Normal;\nin vec4 v_Color;\nin vec2 v_UV;\n"
    "out vec4 o_Color;\n" ZR_LIGHTING
    "uniform vec4 _Color;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform mat4 _WorldToDecal;\n"
    "uniform float _DecalFade;\n"
    "void main() {\n"
    "  vec3 p = (_WorldToDecal * vec4(v_WorldPos, 1.0)).xyz;\n"
    "  if (any(greaterThan(abs(p), vec3(0.5)))) discard;\n"
    "  vec3 n = normalize(v_Normal);\n"
    // The box's forward axis: the third row of the world-to-box matrix.
    "  vec3 along = normalize(vec3(_WorldToDecal[0][2], _WorldToDecal[1][2], _WorldToDecal[2][2]));\n"
    "  float facing = dot(n, -along);\n"
    "  if (facing <= 0.0) discard;\n"
    "  vec4 tex = texture(_MainTex, p.xy + 0.5);\n"
    "  float a = tex.a * _Color.a * _DecalFade * smoothstep(0.0, 0.35, facing) * (1.0 - smoothstep(0.35, "
    "0.5, "
    "abs(p.z)));\n"
    "  if (a <= 0.002) discard;\n"
    "  vec3 c = Light(tex.rgb * _Color.rgb, n, v_WorldPos);\n"
    "  o_Color = vec4(Fog(c, v_WorldPos), a);\n"
    "}\n";

// A full-screen triangle; the darkening effect fades in from the edges.
const char* kFullScreenVertex =
    "out vec2 v_UV;\n"
    "void main() {\n"
    "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "  v_UV = p;\n"
    "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// v_UV runs from 0 to 1 across the visible part of the triangle, whose corners come from vertex
// ids 0, 1 and 2 as (0, 0), (2, 0) and (0, 2), so the draw needs three vertices from id 0 and no
// vertex attributes. The centre has length 0 and keeps a factor of 0.35; the screen's corners, at
// about 1.41, are past 1.2 and get 1. With _Color.a 1 and _Darkening 0.5 the alpha is 0.175 in the
// centre and 0.5 in the corners. The effect lies in that alpha, so blending must be on.
const char* kFullScreenFragment =
    "in vec2 v_UV;\nout vec4 o_Color;\n"
    "uniform vec4 _Color;\n"
    "uniform float _Darkening;\n"
    "void main() {\n"
    "  float edge = smoothstep(0.2, 1.2, length(v_UV * 2.0 - 1.0));\n"
    "  o_Color = vec4(_Color.rgb, _Color.a * _Darkening * mix(0.35, 1.0, edge));\n"
    "}\n";

// Depth only, seen from the light.
const char* kShadowCasterFragment =
    "in vec3 v_WorldPos;\nin vec3 v_Normal;\nin vec4 v_Color;\nin vec2 v_UV;\n"
    "void main() {}\n";

// A scaled-down camera image stretched over the screen.
const char* kBlitFragment =
    "in vec2 v_UV;\nout vec4 o_Color;\n"
    "uniform sampler2D u_Texture;\n"
    "void main() { o_Color = texture(u_Texture, v_UV); }\n";

// The view ray comes from unprojecting the same screen point at clip depths 1 and -1 and
// subtracting. Both points must be divided by w first, since an inverse perspective matrix leaves
// it other than 1. Straight ahead, d.y is 0 and both branches give the equator colour, so no seam
// shows at the horizon. A d.y of 0.25 is about 0.44 of the way to the sky colour. The lower branch
// negates d.y because pow is undefined for a negative base. The triangle lies at clip depth 0, not
// at the far plane, so depth tests or depth writes would set it against the scene.
const char* kSkyFragment =
    "in vec2 v_UV;\nout vec4 o_Color;\n"
    "uniform mat4 u_InvViewProj;\n"
    "uniform vec3 u_AmbientSky;\n"
    "uniform vec3 u_AmbientEquator;\n"
    "uniform vec3 u_AmbientGround;\n"
    "void main() {\n"
    "  vec4 far = u_InvViewProj * vec4(v_UV * 2.0 - 1.0, 1.0, 1.0);\n"
    "  vec4 near = u_InvViewProj * vec4(v_UV * 2.0 - 1.0, -1.0, 1.0);\n"
    "  vec3 d = normalize(far.xyz / far.w - near.xyz / near.w);\n"
    "  vec3 c = d.y >= 0.0 ? mix(u_AmbientEquator, u_AmbientSky, pow(d.y, 0.6)) : mix(u_AmbientEquator, "
    "u_AmbientGround, pow(-d.y, 0.4));\n"
    "  o_Color = vec4(c, 1.0);\n"
    "}\n";

// Interface quads and text in a canvas's plane: screen pixels, or a world-space canvas's own
// units placed by its matrix.
const char* kUiVertex =
    "layout(location = 0) in vec2 a_Position;\n"
    "layout(location = 1) in vec2 a_UV;\n"
    "layout(location = 2) in vec4 a_Color;\n"
    "uniform mat4 u_CanvasToClip;\n"
    "out vec2 v_UV;\n"
    "out vec4 v_Color;\n"
    "void main() {\n"
    "  v_UV = a_UV;\n"
    "  v_Color = a_Color;\n"
    "  gl_Position = u_CanvasToClip * vec4(a_Position, 0.0, 1.0);\n"
    "}\n";

const char* kUiFragment =
    "in vec2 v_UV;\nin vec4 v_Color;\nout vec4 o_Color;\n"
    "uniform sampler2D u_Texture;\n"
    "uniform int u_TextMode;\n"
    "void main() {\n"
    "  vec4 t = texture(u_Texture, v_UV);\n"
    "  o_Color = u_TextMode == 1 ? vec4(v_Color.rgb, v_Color.a * t.r) : v_Color * t;\n"
    "}\n";

// Find can reach a program only through a row here, so a new shader needs both its strings and an
// entry. A row's two stages must agree on the v_ variables: a mesh fragment shader paired with
// kFullScreenVertex would have no source for v_WorldPos. Seven rows share kMeshVertex, and Water
// pastes the same head, so a change to the mesh inputs reaches eight programs. ShadowCaster is one
// of them, which keeps skinned casters in the same pose as the lit mesh; the view and projection
// set for the draw are what place it in the light's view.
const Source kSources[] = {
    {"Lit", kMeshVertex, kLitFragment},
    {"Unlit", kMeshVertex, kUnlitFragment},
    {"Particle", kMeshVertex, kParticleFragment},
    {"Terrain", kMeshVertex, kTerrainFragment},
    {"Water", kWaterVertex, kWaterFragment},
    {"Overlay", kMeshVertex, kOverlayFragment},
    {"Decal", kMeshVertex, kDecalFragment},
    {"FullScreen", kFullScreenVertex, kFullScreenFragment},
    {"UI", kUiVertex, kUiFragment},
    {"Sky", kFullScreenVertex, kSkyFragment},
    {"ShadowCaster", kMeshVertex, kShadowCasterFragment},
    {"Blit", kFullScreenVertex, kBlitFragment},
};

}  // namespace

// Walks the table in order and compares the whole name, with case counting: "Sky" gives the tenth
// row, while "sky" gives null. The name must be a valid C string, as strcmp reads it without a
// null check. The returned pointer refers to the static table, so it stays valid while the program
// runs and the caller must not free it.
const Source* Find(const char* name) {
  // The loop variable has to be a reference: its address is returned, and the address of a copy
  // would dangle. If two rows shared a name, the first would win.
  for (auto& s : kSources)
    if (std::strcmp(s.Name, name) == 0) return &s;
  // An unknown name is reported by null, not by an exception, so callers must test the result
  // before they read the sources.
  return nullptr;
}

}  // namespace Zr::Engine::Platform::Shaders
