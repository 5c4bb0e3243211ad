/*
 * Draws camera render lists and canvas draw lists with OpenGL 3.3 or OpenGL ES 3.0, keeping GPU
 * copies of meshes, textures and render textures on the assets themselves. A frame runs from
 * BeginFrame through RenderCamera and RenderCanvases to EndFrame, and a GL context must be current
 * throughout. Impl holds the shared state: linked programs, the shadow map, the glyph page, the
 * fallback textures and the half-finished screen image of scaled cameras. Asset copies are made on
 * first use and refreshed when the asset's version or size differs. Failures while drawing are
 * mostly reported once and the item skipped, so one bad asset does not end the frame.
 */
#include "Engine/Platform/GlRenderer.h"

#include "Engine/Camera.h"
#include "Engine/CanvasDraw.h"
#include "Engine/Texture.h"
#include "Engine/UI/Text.h"
#include "Engine/World.h"
#include "Shaders.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace Zr::Engine::Platform {

namespace {

// Shared by every GPU object of one renderer: when the renderer goes first, objects released
// later do not touch a context that may be gone.
using AliveToken = std::shared_ptr<int>;

// GPU copy of a mesh, owned through the mesh's Gpu() slot. Version is the mesh version last
// uploaded; Upload compares it to decide whether the buffers are stale.
struct GlMesh final : GpuResource {
  // Weak on purpose: a strong reference here would keep the renderer's token from expiring while
  // the asset lives.
  std::weak_ptr<int> Alive;
  GLuint Vao = 0, Vbo = 0, Ibo = 0;
  std::uint64_t Version = 0;
  // Submeshes share one index buffer, so each is a byte offset into it plus a count. With
  // submeshes of 36 and 6 indices the entries are (0, 36) and (144, 6), as an index takes 4 bytes.
  std::vector<std::pair<std::size_t, GLsizei>> SubMeshes;  // byte offset, index count
  ~GlMesh() override {
    if (Alive.expired()) return;
    glDeleteVertexArrays(1, &Vao);
    glDeleteBuffers(1, &Vbo);
    glDeleteBuffers(1, &Ibo);
  }
};

struct GlTexture final : GpuResource {
  std::weak_ptr<int> Alive;
  GLuint Id = 0;
  std::uint64_t Version = 0;
  ~GlTexture() override {
    if (!Alive.expired()) glDeleteTextures(1, &Id);
  }
};

// GPU side of a RenderTexture. Color is the texture that others sample. With anti-aliasing,
// drawing goes to the multisampled renderbuffers of MsFbo instead, and Resolve has to copy them
// into Fbo before Color shows the result.
struct GlTarget final : GpuResource {
  std::weak_ptr<int> Alive;
  GLuint Fbo = 0, Color = 0, Depth = 0;
  GLuint MsFbo = 0, MsColor = 0, MsDepth = 0;  // with anti-aliasing
  int Width = 0, Height = 0, Samples = 1;
  // Depth stays 0 when the render texture asked for no depth bits; GL ignores the name 0 in
  // glDelete calls, so it needs no test of its own.
  ~GlTarget() override {
    if (Alive.expired()) return;
    glDeleteFramebuffers(1, &Fbo);
    glDeleteTextures(1, &Color);
    glDeleteRenderbuffers(1, &Depth);
    if (MsFbo) {
      glDeleteFramebuffers(1, &MsFbo);
      glDeleteRenderbuffers(1, &MsColor);
      glDeleteRenderbuffers(1, &MsDepth);
    }
  }
  // The framebuffer to draw into. Reading and sampling use Fbo and Color instead, after a Resolve.
  GLuint DrawFbo() const { return MsFbo ? MsFbo : Fbo; }
};

// One active uniform whose name starts with an underscore. Id is the property ID under which
// SetProperty looks up the value; Unit stays -1 unless the uniform is a 2D or 3D sampler.
struct PropertyUniform {
  int Id = 0;
  GLint Location = -1;
  GLenum Type = 0;
  int Unit = -1;
};

// A linked shader with its uniform locations. A location of -1 means the shader has no such active
// uniform, and GL silently ignores writes to it, which lets one setter serve programs that use
// different subsets.
struct Program {
  GLuint Id = 0;
  // Set when the source was missing or did not compile or link. The entry stays in the map so that
  // Get answers null from then on without trying again.
  bool Failed = false;
  GLint Model = -1, View = -1, Proj = -1, Skinned = -1, Skin = -1, CameraPos = -1;
  GLint HasLight = -1, LightDir = -1, LightColor = -1, AmbientMode = -1, AmbientFlat = -1, AmbientSky = -1,
        AmbientEquator = -1, AmbientGround = -1, Fog = -1, FogColor = -1, FogStart = -1, FogEnd = -1;
  GLint InvViewProj = -1, CanvasToClip = -1, Texture = -1, TextMode = -1;
  GLint Shadows = -1, ShadowSoft = -1, ShadowMatrix = -1, ShadowDistance = -1, ShadowTexel = -1,
        ShadowMap = -1;
  std::vector<PropertyUniform> Properties;
};

// Interleaved layout in floats: position 3, normal 3, colour 4, UV 2, bone indices 4, bone weights
// 4, which makes 20 floats or 80 bytes. The sizes array and the copy offsets in Upload must change
// together with it.
constexpr int kFloatsPerVertex = 20;
// The shadow map's texture unit, above any the shader properties take (ES 3.0 has 16).
constexpr int kShadowUnit = 15;

// Place of one glyph on the page as texture coordinates, and its bitmap size and offset in raster
// pixels. V0 belongs to the first bitmap row.
struct Glyph {
  float U0, V0, U1, V1;
  int Width, Height, OffsetX, OffsetY;
};

// One R8 page of rasterised glyphs, filled shelf by shelf; full pages start over.
struct GlyphAtlas {
  static constexpr int Size = 1024;
  GLuint Texture = 0;
  // Position of the next glyph and the height of the tallest one on the current shelf. Starting at
  // 1 leaves an empty texel along the page's edge.
  int X = 1, Y = 1, ShelfHeight = 0;
  // The key holds the raster size as well as the font, so one character drawn at 12 and at 24
  // pixels takes two places on the page.
  std::map<std::tuple<const UI::Font*, int, char32_t>, Glyph> Glyphs;
};

// Eight floats, 32 bytes, sent to GL as they lie in memory. The attribute offsets 0, 8 and 16 in
// the GlRenderer constructor depend on this order.
struct UiVertex {
  float X, Y, U, V;
  float R, G, B, A;
};

}  // namespace

struct GlRenderer::Impl {
  GlRenderer& Owner;
  AliveToken Alive = std::make_shared<int>(0);
  // Chooses the shader prologue in Compile, so it has to be set before the first program is
  // requested.
  bool Es = false;
  // Get hands out pointers into this map. Rehashing an unordered_map does not move its elements,
  // so a pointer stays valid while further programs are added.
  std::unordered_map<std::string, Program> Programs;
  // Core profiles refuse to draw without a bound vertex array. This one has no attributes and
  // serves the full-screen triangles, whose vertex shaders must work out positions by themselves.
  GLuint EmptyVao = 0;
  GLuint White = 0, Black3D = 0;
  GLuint UiVao = 0, UiVbo = 0;
  GLuint ShadowFbo = 0, ShadowMap = 0, NoShadow = 0;
  // Screen cameras at a render scale below 1 draw here; it is stretched over the screen before
  // the canvases and at the end of the frame.
  std::shared_ptr<RenderTexture> Scaled;
  // True from the moment a camera binds the scaled image until PresentScaled has taken it up.
  bool ScaledPending = false;
  GlyphAtlas Atlas;
  std::shared_ptr<RenderTexture> ScreenTarget;
  int ScreenWidth = 1, ScreenHeight = 1;
  std::unordered_map<int, glm::vec4> Defaults;
  // Reused by Upload for the interleaved vertices, so its capacity carries over from one mesh to
  // the next.
  std::vector<float> Scratch;
  std::vector<UiVertex> UiVertices;
  std::map<std::string, bool> Reported;

  explicit Impl(GlRenderer& owner) : Owner(owner) {}

  // Adds a message to the renderer's errors the first time it occurs. Reported is kept across
  // frames, so a fault that repeats in each frame gives a single entry, while a different text,
  // such as another bone count, gives a new one.
  void Report(const std::string& what) {
    if (Reported.emplace(what, true).second) Owner.m_errors.push_back(what);
  }

  // --- programs ------------------------------------------------------------------------------

  GLuint Compile(GLenum stage, const char* body, const std::string& name) {
    // GLSL wants the version directive before other code, so it is put in front here and the
    // shader bodies are shared by both dialects. ES gives fragment shaders no default precision
    // for floats, nor for 3D and shadow samplers, hence the extra lines.
    std::string source =
        Es ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler3D;\n"
             "precision highp sampler2DShadow;\n"
           : "#version 330 core\n";
    source += body;
    GLuint s = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      glGetShaderInfoLog(s, sizeof(log), nullptr, log);
      glDeleteShader(s);
      throw Zr::InvalidOperationException(fmt::format("Shader '{0}' does not compile: {1}", name, log));
    }
    return s;
  }

  // Returns the program for a shader name, building it on first request, or null when it cannot be
  // built. Building one leaves it as the program in use, so callers must call glUseProgram after
  // Get, not before.
  Program* Get(const std::string& name) {
    auto it = Programs.find(name);
    if (it != Programs.end()) return it->second.Failed ? nullptr : &it->second;
    // The entry is created before the build, so a failure is remembered as well.
    Program& p = Programs[name];
    const Shaders::Source* src = Shaders::Find(name.c_str());
    if (!src) {
      p.Failed = true;
      Report(fmt::format("No shader named '{0}'", name));
      return nullptr;
    }
    try {
      GLuint vs = Compile(GL_VERTEX_SHADER, src->Vertex, name);
      GLuint fs = Compile(GL_FRAGMENT_SHADER, src->Fragment, name);
      p.Id = glCreateProgram();
      glAttachShader(p.Id, vs);
      glAttachShader(p.Id, fs);
      glLinkProgram(p.Id);
      // Flags the shaders for deletion; GL keeps them while they are attached to the program.
      glDeleteShader(vs);
      glDeleteShader(fs);
      GLint ok = 0;
      glGetProgramiv(p.Id, GL_LINK_STATUS, &ok);
      if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.Id, sizeof(log), nullptr, log);
        throw Zr::InvalidOperationException(fmt::format("Shader '{0}' does not link: {1}", name, log));
      }
    } catch (const Zr::Exception& e) {
      p.Failed = true;
      Report(e.Message());
      return nullptr;
    }
    auto loc = [&](const char* n) { return glGetUniformLocation(p.Id, n); };
    p.Model = loc("u_Model");
    p.View = loc("u_View");
    p.Proj = loc("u_Proj");
    p.Skinned = loc("u_Skinned");
    p.Skin = loc("u_Skin[0]");
    p.CameraPos = loc("u_CameraPos");
    p.HasLight = loc("u_HasLight");
    p.LightDir = loc("u_LightDir");
    p.LightColor = loc("u_LightColor");
    p.AmbientMode = loc("u_AmbientMode");
    p.AmbientFlat = loc("u_AmbientFlat");
    p.AmbientSky = loc("u_AmbientSky");
    p.AmbientEquator = loc("u_AmbientEquator");
    p.AmbientGround = loc("u_AmbientGround");
    p.Fog = loc("u_Fog");
    p.FogColor = loc("u_FogColor");
    p.FogStart = loc("u_FogStart");
    p.FogEnd = loc("u_FogEnd");
    p.InvViewProj = loc("u_InvViewProj");
    p.CanvasToClip = loc("u_CanvasToClip");
    p.Shadows = loc("u_Shadows");
    p.ShadowSoft = loc("u_ShadowSoft");
    p.ShadowMatrix = loc("u_ShadowMatrix");
    p.ShadowDistance = loc("u_ShadowDistance");
    p.ShadowTexel = loc("u_ShadowTexel");
    p.ShadowMap = loc("u_ShadowMap");
    p.Texture = loc("u_Texture");
    p.TextMode = loc("u_TextMode");
    // Every uniform named like a shader property ("_Color") takes the property's value.
    GLint count = 0;
    glGetProgramiv(p.Id, GL_ACTIVE_UNIFORMS, &count);
    int unit = 0;
    // glUniform1i writes to the program in use, and the sampler units below are set through it.
    // Units are part of the program's state, so setting them once at link time is enough.
    glUseProgram(p.Id);
    for (GLint i = 0; i < count; ++i) {
      char uname[128] = {};
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(p.Id, static_cast<GLuint>(i), sizeof(uname), nullptr, &size, &type, uname);
      if (uname[0] != '_') continue;
      PropertyUniform u;
      u.Id = Shader::PropertyToID(uname);
      u.Location = glGetUniformLocation(p.Id, uname);
      u.Type = type;
      if (type == GL_SAMPLER_2D || type == GL_SAMPLER_3D) {
        // Property samplers take units 0, 1, 2 and so on in the order GL lists them. SetProperty
        // binds its texture to the same unit.
        u.Unit = unit++;
        glUniform1i(u.Location, u.Unit);
      }
      p.Properties.push_back(u);
    }
    if (p.Texture >= 0) glUniform1i(p.Texture, 0);
    if (p.ShadowMap >= 0) glUniform1i(p.ShadowMap, kShadowUnit);
    return &p;
  }

  // --- resources ------------------------------------------------------------------------------

  GlMesh& Upload(const Mesh& mesh) {
    auto* gpu = dynamic_cast<GlMesh*>(mesh.Gpu().get());
    if (gpu && !gpu->Alive.expired() && gpu->Version == mesh.Version()) return *gpu;
    if (!gpu || gpu->Alive.expired()) {
      auto fresh = std::make_shared<GlMesh>();
      fresh->Alive = Alive;
      glGenVertexArrays(1, &fresh->Vao);
      glGenBuffers(1, &fresh->Vbo);
      glGenBuffers(1, &fresh->Ibo);
      glBindVertexArray(fresh->Vao);
      glBindBuffer(GL_ARRAY_BUFFER, fresh->Vbo);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->Ibo);
      const GLsizei stride = kFloatsPerVertex * sizeof(float);
      // Component counts of attributes 0 to 5. Summed up in the loop they give byte offsets 0, 12,
      // 24, 40, 48 and 64 within the 80-byte vertex.
      const int sizes[] = {3, 3, 4, 2, 4, 4};
      std::size_t offset = 0;
      for (GLuint a = 0; a < 6; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        offset += static_cast<std::size_t>(sizes[a]) * sizeof(float);
      }
      mesh.Gpu() = fresh;
      gpu = fresh.get();
    }
    // Runs before the buffers are written, so a mesh that throws here leaves the earlier GL data
    // as it was.
    mesh.Validate();
    const std::size_t n = mesh.VertexCount();
    // Zero-filling covers the streams a mesh lacks: without UVs or bone weights those floats stay
    // 0. Missing normals become straight up and missing colours white in the loop below.
    Scratch.assign(n * kFloatsPerVertex, 0.0f);
    auto& pos = mesh.Vertices();
    auto& nor = mesh.Normals();
    auto& col = mesh.Colors();
    auto& uv = mesh.UVs();
    auto& bw = mesh.BoneWeights();
    for (std::size_t i = 0; i < n; ++i) {
      float* v = &Scratch[i * kFloatsPerVertex];
      std::memcpy(v, &pos[i], 12);
      glm::vec3 normal = nor.empty() ? glm::vec3(0.0f, 1.0f, 0.0f) : nor[i];
      std::memcpy(v + 3, &normal, 12);
      glm::vec4 c = col.empty() ? glm::vec4(1.0f) : col[i];
      std::memcpy(v + 6, &c, 16);
      if (!uv.empty()) std::memcpy(v + 10, &uv[i], 8);
      if (!bw.empty())
        for (int k = 0; k < 4; ++k) {
          // Bone indices travel as floats because the whole vertex is declared GL_FLOAT.
          v[12 + k] = static_cast<float>(bw[i].Index[static_cast<std::size_t>(k)]);
          v[16 + k] = bw[i].Weight[static_cast<std::size_t>(k)];
        }
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(mesh.IndexCount());
    gpu->SubMeshes.clear();
    for (int s = 0; s < mesh.SubMeshCount(); ++s) {
      auto& list = mesh.GetTriangles(s);
      gpu->SubMeshes.emplace_back(indices.size() * sizeof(std::uint32_t), static_cast<GLsizei>(list.size()));
      // Indices go in unchanged, without a base vertex: each submesh refers to the one vertex
      // array that all of them share.
      indices.insert(indices.end(), list.begin(), list.end());
    }
    // The vertex array remembers its element buffer, so binding it also selects the right Ibo. The
    // array buffer is not part of that state and has to be bound by hand.
    glBindVertexArray(gpu->Vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu->Vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(Scratch.size() * sizeof(float)), Scratch.data(),
                 GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    gpu->Version = mesh.Version();
    return *gpu;
  }

  // Sets wrapping and filtering on the texture currently bound to the target. Without mipmaps the
  // minifying filter must not be a mipmap one, as GL treats a texture with missing levels as
  // incomplete.
  static void Sampling(GLenum target, const Texture& t, bool mipmaps) {
    const GLint wrap = t.WrapMode() == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    const bool linear = t.Filter() == FilterMode::Bilinear;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (target == GL_TEXTURE_3D) glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                            : (linear ? GL_LINEAR : GL_NEAREST));
  }

  // Returns the GL objects of a render texture, creating them when there are none for this
  // renderer or when the width or height has changed. A size change builds a complete new set and
  // drops the old one, so the old contents are lost and the new ones undefined until something
  // clears or draws them.
  GlTarget& Target(RenderTexture& rt) {
    auto* gpu = dynamic_cast<GlTarget*>(rt.Gpu().get());
    if (gpu && !gpu->Alive.expired() && gpu->Width == rt.Width() && gpu->Height == rt.Height()) return *gpu;
    auto t = std::make_shared<GlTarget>();
    t->Alive = Alive;
    t->Width = rt.Width();
    t->Height = rt.Height();
    t->Samples = rt.AntiAliasing();
    glGenTextures(1, &t->Color);
    glBindTexture(GL_TEXTURE_2D, t->Color);
    // Null data reserves storage without filling it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->Width, t->Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    Sampling(GL_TEXTURE_2D, rt, false);
    glGenFramebuffers(1, &t->Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t->Fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->Color, 0);
    if (rt.DepthBits() > 0) {
      glGenRenderbuffers(1, &t->Depth);
      glBindRenderbuffer(GL_RENDERBUFFER, t->Depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t->Width, t->Height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->Depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Report(fmt::format("Render texture '{0}' is incomplete", rt.Name()));
    // The second framebuffer has the same size as the first, since a multisample resolve cannot
    // scale.
    if (t->Samples > 1) {
      glGenFramebuffers(1, &t->MsFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, t->MsFbo);
      glGenRenderbuffers(1, &t->MsColor);
      glBindRenderbuffer(GL_RENDERBUFFER, t->MsColor);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, t->Samples, GL_RGBA8, t->Width, t->Height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->MsColor);
      glGenRenderbuffers(1, &t->MsDepth);
      glBindRenderbuffer(GL_RENDERBUFFER, t->MsDepth);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, t->Samples, GL_DEPTH24_STENCIL8, t->Width, t->Height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->MsDepth);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Report(fmt::format("Render texture '{0}' cannot have {1} samples", rt.Name(), t->Samples));
        // Falls back to drawing without anti-aliasing: with MsFbo back at 0, DrawFbo returns the
        // plain framebuffer and Resolve has nothing to do.
        glDeleteFramebuffers(1, &t->MsFbo);
        glDeleteRenderbuffers(1, &t->MsColor);
        glDeleteRenderbuffers(1, &t->MsDepth);
        t->MsFbo = t->MsColor = t->MsDepth = 0;
      }
    }
    // Releases the previous GlTarget, whose destructor deletes its GL objects if nobody else holds
    // it.
    rt.Gpu() = t;
    return *t;
  }

  // The GL name of a texture, uploading it when needed.
  GLuint TextureId(const Texture& tex) {
    // A render texture has no pixels to upload; its colour attachment is the texture. The cast is
    // needed because Target may have to create the GL objects.
    if (tex.Dimension() == TextureDimension::Render)
      return Target(const_cast<RenderTexture&>(static_cast<const RenderTexture&>(tex))).Color;
    auto* gpu = dynamic_cast<GlTexture*>(tex.Gpu().get());
    if (gpu && !gpu->Alive.expired() && gpu->Version == tex.Version()) return gpu->Id;
    if (!gpu || gpu->Alive.expired()) {
      auto fresh = std::make_shared<GlTexture>();
      fresh->Alive = Alive;
      glGenTextures(1, &fresh->Id);
      tex.Gpu() = fresh;
      gpu = fresh.get();
    }
    // Rows of single-byte pixels are packed tightly. With GL's default alignment of 4, a row of 5
    // pixels would be read as 8 bytes and the image would come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (tex.Dimension() == TextureDimension::Tex2D) {
      auto& t = const_cast<Texture2D&>(static_cast<const Texture2D&>(tex));
      glBindTexture(GL_TEXTURE_2D, gpu->Id);
      if (t.IsReadable()) {
        const bool rgba = t.Format() == TextureFormat::RGBA32;
        glTexImage2D(GL_TEXTURE_2D, 0, rgba ? GL_RGBA8 : GL_R8, t.Width(), t.Height(), 0,
                     rgba ? GL_RGBA : GL_RED, GL_UNSIGNED_BYTE, t.RawData().data());
        if (t.Mipmaps()) glGenerateMipmap(GL_TEXTURE_2D);
        // glTexImage2D has taken its copy of the pixels by the time it returns, so the CPU side
        // can be let go here.
        if (t.DropAfterUpload()) t.ReleasePixels();
      }
      Sampling(GL_TEXTURE_2D, t, t.Mipmaps());
    } else {
      auto& t = static_cast<const Texture3D&>(tex);
      glBindTexture(GL_TEXTURE_3D, gpu->Id);
      glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, t.Width(), t.Height(), t.Depth(), 0, GL_RED, GL_UNSIGNED_BYTE,
                   t.RawData().data());
      Sampling(GL_TEXTURE_3D, t, false);
    }
    gpu->Version = tex.Version();
    return gpu->Id;
  }

  // --- drawing --------------------------------------------------------------------------------

  void BindTarget(RenderTexture* target, int& w, int& h) {
    if (target) {
      auto& t = Target(*target);
      glBindFramebuffer(GL_FRAMEBUFFER, t.DrawFbo());
      w = t.Width;
      h = t.Height;
    } else if (ScreenTarget) {
      // Target may bind a framebuffer of its own while creating one, so the bind has to come after
      // it.
      auto& t = Target(*ScreenTarget);
      glBindFramebuffer(GL_FRAMEBUFFER, t.DrawFbo());
      w = t.Width;
      h = t.Height;
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      w = ScreenWidth;
      h = ScreenHeight;
    }
    glViewport(0, 0, w, h);
  }

  // Copies the multisampled colours of a target into its texture, or those of the screen target
  // when given null. Does nothing for the default framebuffer or a target without anti-aliasing.
  // Depth is not copied, and framebuffer 0 is bound afterwards.
  void Resolve(RenderTexture* target) {
    RenderTexture* rt = target ? target : ScreenTarget.get();
    if (!rt) return;
    auto& t = Target(*rt);
    if (!t.MsFbo) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.MsFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.Fbo);
    // Source and destination rectangles are equal because GL requires that for a multisampled
    // source.
    glBlitFramebuffer(0, 0, t.Width, t.Height, 0, 0, t.Width, t.Height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Sets one underscore uniform for an item. The value comes from the item's property block, else
  // its material, else the shader globals; if none has it, a sampler gets a plain one-texel
  // texture and a number its entry in Defaults, or 0. Something is written even then, because a
  // uniform otherwise keeps what the previous item left in the program.
  void SetProperty(const Program& p, const PropertyUniform& u, const DrawItem& item, AssetDatabase* assets) {
    const ShaderValue* v = item.Block ? item.Block->Find(u.Id) : nullptr;
    if (!v && item.MaterialData) v = item.MaterialData->Properties().Find(u.Id);
    if (!v) v = Shader::Globals().Find(u.Id);
    (void)p;
    if (u.Type == GL_SAMPLER_2D || u.Type == GL_SAMPLER_3D) {
      GLuint id = u.Type == GL_SAMPLER_2D ? White : Black3D;
      if (v && v->Kind == ShaderValueKind::Texture && v->Texture.IsSet()) {
        try {
          // Without an asset database a texture cannot be fetched, only used if it is loaded
          // already.
          std::shared_ptr<Texture> t = assets ? v->Texture.Get(*assets) : v->Texture.Loaded();
          // A 2D texture cannot be bound for a 3D sampler or the reverse; on a mismatch the
          // fallback of the sampler's own kind stays.
          if (t && (t->Dimension() == TextureDimension::Tex3D) == (u.Type == GL_SAMPLER_3D))
            id = TextureId(*t);
        } catch (const Zr::Exception& e) {
          Report(e.Message());
        }
      }
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u.Unit));
      glBindTexture(u.Type == GL_SAMPLER_2D ? GL_TEXTURE_2D : GL_TEXTURE_3D, id);
      return;
    }
    glm::vec4 value(0.0f);
    if (v && v->Kind != ShaderValueKind::Texture) {
      value = v->Vector;
    } else if (auto d = Defaults.find(u.Id); d != Defaults.end()) {
      value = d->second;
    }
    switch (u.Type) {
      case GL_FLOAT:
        glUniform1f(u.Location, value.x);
        break;
      case GL_FLOAT_VEC2:
        glUniform2f(u.Location, value.x, value.y);
        break;
      case GL_FLOAT_VEC3:
        glUniform3f(u.Location, value.x, value.y, value.z);
        break;
      case GL_FLOAT_VEC4:
        glUniform4fv(u.Location, 1, glm::value_ptr(value));
        break;
      case GL_INT:
        glUniform1i(u.Location, static_cast<int>(value.x));
        break;
      case GL_FLOAT_MAT4: {
        // A matrix property that is unset or of another kind becomes the identity.
        glm::mat4 m = v && v->Kind == ShaderValueKind::Matrix ? v->Matrix : glm::mat4(1.0f);
        glUniformMatrix4fv(u.Location, 1, GL_FALSE, glm::value_ptr(m));
        break;
      }
      default:
        break;
    }
  }

  // Writes the values that stay the same for a whole camera into the program in use. RenderCamera
  // calls it whenever it switches programs, since uniforms belong to a program and do not carry
  // over to the next.
  void SetCameraUniforms(const Program& p, const CameraRenderList& list) {
    glUniformMatrix4fv(p.View, 1, GL_FALSE, glm::value_ptr(list.View));
    glUniformMatrix4fv(p.Proj, 1, GL_FALSE, glm::value_ptr(list.Projection));
    glUniform3fv(p.CameraPos, 1, glm::value_ptr(list.Position));
    auto& L = list.Lighting;
    glUniform1i(p.HasLight, L.HasLight ? 1 : 0);
    glUniform3fv(p.LightDir, 1, glm::value_ptr(L.LightDirection));
    glUniform3fv(p.LightColor, 1, glm::value_ptr(L.LightColor));
    glUniform1i(p.AmbientMode, static_cast<int>(L.Mode));
    glUniform3fv(p.AmbientFlat, 1, glm::value_ptr(L.AmbientFlat));
    glUniform3fv(p.AmbientSky, 1, glm::value_ptr(L.AmbientSky));
    glUniform3fv(p.AmbientEquator, 1, glm::value_ptr(L.AmbientEquator));
    glUniform3fv(p.AmbientGround, 1, glm::value_ptr(L.AmbientGround));
    glUniform1i(p.Fog, L.Fog ? 1 : 0);
    glUniform3fv(p.FogColor, 1, glm::value_ptr(L.FogColor));
    glUniform1f(p.FogStart, L.FogStart);
    glUniform1f(p.FogEnd, L.FogEnd);
    auto& S = list.Shadows;
    glUniform1i(p.Shadows, S.Enabled ? 1 : 0);
    glUniform1i(p.ShadowSoft, S.Soft ? 1 : 0);
    // Clip space of the light to [0, 1] texture space happens in the shader.
    const glm::mat4 shadowMatrix = S.LightProjection * S.LightView;
    glUniformMatrix4fv(p.ShadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMatrix));
    glUniform1f(p.ShadowDistance, S.Distance);
    // Width of one shadow texel in world units for an orthographic light, where the first matrix
    // element is 2 / width. A light 40 units wide has 0.05 there, and 2 / 0.05 gives back 40,
    // which is then divided by the map size. The lower bound prevents a division by zero with an
    // empty matrix.
    glUniform1f(p.ShadowTexel, 2.0f / (std::max(S.LightProjection[0][0], 1e-6f) * ShadowState::MapSize));
  }

  // Depth of every caster seen from the light, into the shadow map.
  void RenderShadowMap(const CameraRenderList& list) {
    Program* p = Get("ShadowCaster");
    if (!p) return;
    // The map and its framebuffer are made when the first camera with casters needs them, and
    // kept.
    if (!ShadowFbo) {
      glGenTextures(1, &ShadowMap);
      glBindTexture(GL_TEXTURE_2D, ShadowMap);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, ShadowState::MapSize, ShadowState::MapSize, 0,
                   GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
      DepthCompare();
      glGenFramebuffers(1, &ShadowFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, ShadowFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, ShadowMap, 0);
      // The framebuffer has depth alone, so GL is told that there is no colour to write or read.
      // The plural glDrawBuffers is used because ES lacks the singular call.
      const GLenum none = GL_NONE;
      glDrawBuffers(1, &none);
      glReadBuffer(GL_NONE);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Report("The shadow map is incomplete");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, ShadowFbo);
    glViewport(0, 0, ShadowState::MapSize, ShadowState::MapSize);
    glDisable(GL_SCISSOR_TEST);
    // Clearing obeys the depth mask and the scissor, so both are put in order before glClear.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    // Both sides: blocky models are not always closed; the slope offset keeps surfaces off
    // themselves.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glUseProgram(p->Id);
    glUniformMatrix4fv(p->View, 1, GL_FALSE, glm::value_ptr(list.Shadows.LightView));
    glUniformMatrix4fv(p->Proj, 1, GL_FALSE, glm::value_ptr(list.Shadows.LightProjection));
    for (const DrawItem& item : list.Shadows.Casters) DrawMesh(*p, list, item);
    // Back off at once, as later passes share this state and would have their depths shifted.
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  // Sampling set-up for the bound depth texture. With the compare mode on, a lookup returns how
  // much of the sampled neighbourhood passes reference <= stored depth instead of the depth
  // itself; shadow samplers need this mode for defined results.
  static void DepthCompare() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }

  // The pixels a decal's box covers on a target of w x h, as x, y, width, height; false when the box
  // reaches behind the camera (then the whole target).
  static bool DecalRect(const DrawItem& item, const CameraRenderList& list, int w, int h, glm::ivec4& out) {
    static const int worldToDecal = Shader::PropertyToID("_WorldToDecal");
    const ShaderValue* v = item.Block ? item.Block->Find(worldToDecal) : nullptr;
    if (!v || v->Kind != ShaderValueKind::Matrix) return false;
    // The inverse takes the decal's unit box, from -0.5 to 0.5 on each axis, to world space; view
    // and projection then take it to clip space.
    const glm::mat4 toClip = list.Projection * list.View * glm::inverse(v->Matrix);
    // Starts inverted, at the opposite edges, so that the first corner narrows it down.
    glm::vec2 lo(1.0f), hi(-1.0f);
    for (int i = 0; i < 8; ++i) {
      // The three low bits of i pick the sign on x, y and z, which yields the eight corners. For i
      // = 5 (binary 101) that is (0.5, -0.5, 0.5).
      const glm::vec4 c =
          toClip * glm::vec4((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1.0f);
      // At or behind the camera plane the division by w flips or blows up, so no rectangle can be
      // given.
      if (c.w <= 1e-4f) return false;
      const glm::vec2 ndc = glm::vec2(c) / c.w;
      lo = glm::min(lo, ndc);
      hi = glm::max(hi, ndc);
    }
    // A box wholly to the right of the view ends with lo.x and hi.x both at 1, hence a width of 0,
    // which the caller takes as nothing to draw.
    lo = glm::clamp(lo, -1.0f, 1.0f);
    hi = glm::clamp(hi, -1.0f, 1.0f);
    // Rounds outwards so that partly covered pixels count. On a width of 800, an x range of -0.5
    // to 0.25 maps to 0.25 and 0.625, so pixels 200 to 500 and a width of 300.
    const int x0 = static_cast<int>(std::floor((lo.x * 0.5f + 0.5f) * static_cast<float>(w)));
    const int y0 = static_cast<int>(std::floor((lo.y * 0.5f + 0.5f) * static_cast<float>(h)));
    const int x1 = static_cast<int>(std::ceil((hi.x * 0.5f + 0.5f) * static_cast<float>(w)));
    const int y1 = static_cast<int>(std::ceil((hi.y * 0.5f + 0.5f) * static_cast<float>(h)));
    out = glm::ivec4(x0, y0, x1 - x0, y1 - y0);
    return true;
  }

  // One mesh draw of an item (its model or skin matrices) with the program in use.
  bool DrawMesh(const Program& p, const CameraRenderList& list, const DrawItem& item) {
    GlMesh* mesh = nullptr;
    try {
      mesh = &Upload(*item.MeshData);
    } catch (const Zr::Exception& e) {
      Report(e.Message());
      return false;
    }
    if (item.SubMesh < 0 || static_cast<std::size_t>(item.SubMesh) >= mesh->SubMeshes.size()) return false;
    glUniformMatrix4fv(p.Model, 1, GL_FALSE, glm::value_ptr(item.Model));
    if (item.SkinCount > 0) {
      if (item.SkinCount > static_cast<std::uint32_t>(SkinnedMeshRenderer::MaxBones)) {
        Report(fmt::format("A skinned mesh with {0} bones (at most {1})", item.SkinCount,
                           SkinnedMeshRenderer::MaxBones));
        return false;
      }
      // Written in both branches, since the flag would otherwise stay from the item drawn before.
      // The item's bone matrices are SkinCount consecutive entries of the list's palette, starting
      // at SkinOffset.
      glUniform1i(p.Skinned, 1);
      glUniformMatrix4fv(p.Skin, static_cast<GLsizei>(item.SkinCount), GL_FALSE,
                         glm::value_ptr(list.SkinPalette[item.SkinOffset]));
    } else {
      glUniform1i(p.Skinned, 0);
    }
    auto [offset, count] = mesh->SubMeshes[static_cast<std::size_t>(item.SubMesh)];
    glBindVertexArray(mesh->Vao);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(offset));
    ++Owner.m_stats.DrawCalls;
    // Three indices make a triangle: 36 indices add 12.
    Owner.m_stats.Triangles += static_cast<std::uint64_t>(count) / 3;
    return true;
  }

  // Binds the scaled image of the screen cameras (made at the scaled screen size).
  void BindScaled(float scale, int& w, int& h) {
    // Rounded to the nearest pixel and at least 1, since a texture of size 0 cannot be drawn into.
    // A 1920 x 1080 screen at scale 0.75 gives 1440 x 810.
    const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(ScreenSize().x) * scale)));
    const int sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(ScreenSize().y) * scale)));
    if (!Scaled || Scaled->Width() != sw || Scaled->Height() != sh) {
      // 24 depth bits and a single sample, so drawing goes straight into Color and PresentScaled
      // can sample it without a resolve.
      Scaled = std::make_shared<RenderTexture>(sw, sh, 24, 1);
      Scaled->SetWrapMode(TextureWrapMode::Clamp);
      // Bilinear smooths the image when it is stretched over the full screen.
      Scaled->SetFilterMode(FilterMode::Bilinear);
    }
    auto& t = Target(*Scaled);
    glBindFramebuffer(GL_FRAMEBUFFER, t.DrawFbo());
    w = t.Width;
    h = t.Height;
    glViewport(0, 0, w, h);
    ScaledPending = true;
  }

  glm::ivec2 ScreenSize() {
    if (ScreenTarget) return {ScreenTarget->Width(), ScreenTarget->Height()};
    return {ScreenWidth, ScreenHeight};
  }

  // Stretches the scaled image over the screen with one full-screen triangle, if a camera has
  // drawn into it since the last time. Must run before anything else draws to or reads from the
  // screen, or the image would land on top or be missing.
  void PresentScaled() {
    if (!ScaledPending) return;
    ScaledPending = false;
    Program* p = Get("Blit");
    if (!p) return;
    int w = 0, h = 0;
    // Null stands for the screen, which is the screen target if one is set.
    BindTarget(nullptr, w, h);
    glUseProgram(p->Id);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, Target(*Scaled).Color);
    glBindVertexArray(EmptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++Owner.m_stats.DrawCalls;
  }

  // Fills the background with a single triangle. The inverse of projection times view lets the
  // shader go from clip space back to world space.
  void DrawSky(const CameraRenderList& list) {
    Program* p = Get("Sky");
    if (!p) return;
    glUseProgram(p->Id);
    glm::mat4 inv = glm::inverse(list.Projection * list.View);
    glUniformMatrix4fv(p->InvViewProj, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(p->AmbientSky, 1, glm::value_ptr(list.Lighting.AmbientSky));
    glUniform3fv(p->AmbientEquator, 1, glm::value_ptr(list.Lighting.AmbientEquator));
    glUniform3fv(p->AmbientGround, 1, glm::value_ptr(list.Lighting.AmbientGround));
    // Neither tests nor writes depth, so whatever is drawn afterwards covers the sky. RenderCamera
    // turns the depth test on again and sets the depth mask for each item.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(EmptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++Owner.m_stats.DrawCalls;
  }
};

// Needs a current context, whose version it checks first: at least 3.3 on the desktop or 3.0 for
// ES. It then makes the objects that later code uses without testing for them: the fallback
// textures, the empty vertex array and the UI buffer.
GlRenderer::GlRenderer() : m_impl(std::make_unique<Impl>(*this)) {
  // epoxy packs the version as major times ten plus minor, so 3.2 arrives as 32 and is reported as
  // "3.2".
  const int version = epoxy_gl_version();
  if (version == 0) throw Zr::InvalidOperationException("No OpenGL context is current");
  m_impl->Es = !epoxy_is_desktop_gl();
  if ((m_impl->Es && version < 30) || (!m_impl->Es && version < 33))
    throw Zr::InvalidOperationException(fmt::format("OpenGL {0}.{1} is too old", version / 10, version % 10));
  glGenVertexArrays(1, &m_impl->EmptyVao);
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &m_impl->White);
  glBindTexture(GL_TEXTURE_2D, m_impl->White);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // GL's default minifying filter expects mipmaps; without this line the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const std::uint8_t black = 0;
  glGenTextures(1, &m_impl->Black3D);
  glBindTexture(GL_TEXTURE_3D, m_impl->Black3D);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, 1, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &black);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Bound for the shadow sampler while nothing casts: one texel at the far plane, lit.
  const std::uint32_t far = 0xFFFFFFFFu;
  glGenTextures(1, &m_impl->NoShadow);
  glBindTexture(GL_TEXTURE_2D, m_impl->NoShadow);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, &far);
  Impl::DepthCompare();
  // Values a property has when nobody set it.
  auto def = [&](const char* name, glm::vec4 v) { m_impl->Defaults[Shader::PropertyToID(name)] = v; };
  def("_Color", glm::vec4(1.0f));
  def("_TeamColor", glm::vec4(1.0f));
  def("_Emission_Generic_Multiplier", glm::vec4(1.0f));
  def("_Alpha", glm::vec4(1.0f));
  // A glow's strength, which effects fade.
  def("_Main_Multiplier", glm::vec4(1.0f));
  def("_DeepColor", glm::vec4(0.05f, 0.2f, 0.35f, 1.0f));
  def("_GroundColor0", glm::vec4(0.45f, 0.62f, 0.30f, 1.0f));
  def("_GroundColor1", glm::vec4(0.55f, 0.47f, 0.33f, 1.0f));
  def("_GroundColor2", glm::vec4(0.80f, 0.75f, 0.55f, 1.0f));
  def("_GroundColor3", glm::vec4(0.50f, 0.50f, 0.52f, 1.0f));
  def("_Darkening", glm::vec4(0.0f));
  def("_DecalFade", glm::vec4(1.0f));
  glGenVertexArrays(1, &m_impl->UiVao);
  glGenBuffers(1, &m_impl->UiVbo);
  glBindVertexArray(m_impl->UiVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_impl->UiVbo);
  glEnableVertexAttribArray(0);
  // Attributes 0, 1 and 2 are position, UV and colour of UiVertex. The vertex array records this
  // layout and its buffer, so RenderCanvases only has to bind it.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<const void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<const void*>(8));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<const void*>(16));
  glBindVertexArray(0);
}

// Calls GL directly, so the context must still be current here.
GlRenderer::~GlRenderer() {
  auto& i = *m_impl;
  for (auto& [name, p] : i.Programs)
    if (p.Id) glDeleteProgram(p.Id);
  glDeleteVertexArrays(1, &i.EmptyVao);
  glDeleteVertexArrays(1, &i.UiVao);
  glDeleteBuffers(1, &i.UiVbo);
  glDeleteTextures(1, &i.White);
  glDeleteTextures(1, &i.Black3D);
  if (i.Atlas.Texture) glDeleteTextures(1, &i.Atlas.Texture);
  if (i.ShadowFbo) glDeleteFramebuffers(1, &i.ShadowFbo);
  if (i.ShadowMap) glDeleteTextures(1, &i.ShadowMap);
  glDeleteTextures(1, &i.NoShadow);
  // Both render textures go while the token is still alive, so that their GlTarget destructors do
  // free the GL objects. After the token's reset below they would skip it.
  i.Scaled.reset();
  i.ScreenTarget.reset();
  // Assets that outlive the renderer drop their GPU copies without calling GL.
  i.Alive.reset();
}

// Sends everything meant for the screen into a render texture; null goes back to the default
// framebuffer. While one is set, its size counts as the screen size instead of the one passed to
// BeginFrame.
void GlRenderer::SetScreenTarget(std::shared_ptr<RenderTexture> target) {
  m_impl->ScreenTarget = std::move(target);
}

// Resets the statistics and notes the window size. At least 1 in both directions, because a size
// of 0 would later divide by zero in the canvas projection.
void GlRenderer::BeginFrame(int screenWidth, int screenHeight) {
  m_stats = {};
  m_impl->ScreenWidth = std::max(1, screenWidth);
  m_impl->ScreenHeight = std::max(1, screenHeight);
}

void GlRenderer::EndFrame() {
  // Presenting comes first: it draws into the screen target's multisampled framebuffer, which the
  // resolve then copies into the texture.
  m_impl->PresentScaled();
  m_impl->Resolve(nullptr);
  // glGetError gives a code that may stem from any GL call since the last check, so the message
  // tells that a frame had an error, not where.
  if (GLenum e = glGetError(); e != GL_NO_ERROR)
    m_impl->Report(fmt::format("GL error 0x{0:x} in a frame", e));
}

// Blocks until the GPU has carried out all commands issued so far.
void GlRenderer::Finish() { glFinish(); }

// Draws one camera: shadow map, target, clear or sky, then the items in list order. The list has
// to arrive sorted, as nothing here reorders opaque and transparent items.
void GlRenderer::RenderCamera(const CameraRenderList& list) {
  auto& impl = *m_impl;
  ++m_stats.Cameras;
  const bool shadows = list.Shadows.Enabled && !list.Shadows.Casters.empty();
  // Comes before the target is bound, as the shadow pass changes framebuffer and viewport.
  if (shadows) impl.RenderShadowMap(list);
  int w = 0, h = 0;
  if (!list.Target && list.RenderScale != 1.0f) {
    impl.BindScaled(list.RenderScale, w, h);
  } else {
    // Whatever a scaled camera drew must reach the screen before another draws over it.
    if (!list.Target) impl.PresentScaled();
    impl.BindTarget(list.Target, w, h);
  }
  // Both affect glClear: a closed depth mask would leave the old depth, and a scissor would limit
  // the clear to its rectangle.
  glDepthMask(GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  switch (list.Clear) {
    case CameraClearFlags::SolidColor:
      glClearColor(list.Background.r, list.Background.g, list.Background.b, list.Background.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      break;
    case CameraClearFlags::Skybox:
      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      impl.DrawSky(list);
      break;
    case CameraClearFlags::Depth:
      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      break;
    case CameraClearFlags::Nothing:
      break;
  }
  glActiveTexture(GL_TEXTURE0 + kShadowUnit);
  glBindTexture(GL_TEXTURE_2D, shadows ? impl.ShadowMap : impl.NoShadow);
  // Without a camera in a world there is no asset database; SetProperty then makes do with
  // textures already loaded.
  AssetDatabase* assets =
      list.Source && list.Source->IsAttached() ? &list.Source->GetWorld().Assets() : nullptr;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // The world is left-handed (x right, y up, z forward): outward faces wind clockwise on screen.
  glFrontFace(GL_CW);
  // Starts at null for each camera, so the first item writes this camera's uniforms even if its
  // program was in use before.
  Program* current = nullptr;
  bool offset = false;
  for (const DrawItem& item : list.Items) {
    const Material& mat = *item.MaterialData;
    // An item without a mesh is a full-screen pass and uses the FullScreen shader, whatever its
    // material names.
    Program* p = impl.Get(item.MeshData ? mat.ShaderName() : std::string("FullScreen"));
    if (!p) continue;
    if (p != current) {
      glUseProgram(p->Id);
      impl.SetCameraUniforms(*p, list);
      current = p;
    }
    // Overrides the value from SetCameraUniforms for this item: shadows need casters in the list
    // and an item that receives them.
    if (p->Shadows >= 0) glUniform1i(p->Shadows, shadows && item.ReceiveShadows ? 1 : 0);
    // Full-screen passes and decals are blended even if their material's queue is an opaque one.
    const bool transparent = mat.RenderQueue() > RenderQueue::OpaqueMax || !item.MeshData || item.Decal;
    // A decal covers the very surface it is drawn again over: pulled a little towards the camera,
    // it wins the depth test there and nowhere else.
    if (item.Decal != offset) {
      offset = item.Decal;
      if (offset) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -4.0f);
      } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
      }
    }
    // Blended items are still hidden by nearer opaque ones but write no depth themselves, so they
    // do not hide each other.
    if (transparent) {
      glEnable(GL_BLEND);
      const bool additive =
          mat.ShaderName() == "Overlay" || mat.GetFloat(Shader::PropertyToID("_Blend")) == 1.0f;
      // Colour is source times alpha, plus the whole destination if additive or (1 - alpha) of it
      // if not. Alpha has its own factors and accumulates as coverage: 0.5 drawn over 0.5 gives
      // 0.5 + 0.5 * 0.5 = 0.75.
      glBlendFuncSeparate(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                          GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    static const int cullId = Shader::PropertyToID("_Cull");
    // A _Cull of 0 means no culling. HasProperty is asked first so that a material without the
    // property keeps its back faces culled.
    const bool twoSided = item.TwoSided || (mat.HasProperty(cullId) && mat.GetFloat(cullId) == 0.0f);
    if (twoSided) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
    }
    for (auto& u : p->Properties) impl.SetProperty(*p, u, item, assets);
    if (!item.MeshData) {
      // A full-screen pass must cover each pixel whatever its depth; the test is restored for the
      // items that follow.
      glDisable(GL_DEPTH_TEST);
      glBindVertexArray(impl.EmptyVao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glEnable(GL_DEPTH_TEST);
      ++m_stats.DrawCalls;
      continue;
    }
    if (item.Decal) {
      // Only the pixels of the decal's box can change: the receiver outside it is not filled.
      glm::ivec4 rect;
      if (Impl::DecalRect(item, list, w, h, rect)) {
        // The decal's box lies wholly off the target.
        if (rect.z <= 0 || rect.w <= 0) continue;
        glEnable(GL_SCISSOR_TEST);
        glScissor(rect.x, rect.y, rect.z, rect.w);
      }
      impl.DrawMesh(*p, list, item);
      // Off again before the next item, which may cover the whole target.
      glDisable(GL_SCISSOR_TEST);
      continue;
    }
    impl.DrawMesh(*p, list, item);
  }
  // Leaves depth writing on, blending off and unit 0 active for whatever draws next.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE0);
  // A texture target is finished here and can be sampled by later cameras. The screen target waits
  // for EndFrame, since canvases may still draw over it.
  if (list.Target) impl.Resolve(list.Target);
}

// Draws the canvas commands in order over the screen, gathering quads that share texture, mode and
// clip rectangle into one draw call. Text goes through the glyph page, where missing glyphs are
// rasterised on the way.
void GlRenderer::RenderCanvases(const CanvasDrawList& list, int screenWidth, int screenHeight) {
  auto& impl = *m_impl;
  if (list.Commands.empty()) return;
  Program* p = impl.Get("UI");
  if (!p) return;
  int w = 0, h = 0;
  impl.ScreenWidth = std::max(1, screenWidth);
  impl.ScreenHeight = std::max(1, screenHeight);
  // The scaled world image goes down first, so the canvases are drawn over it at full resolution.
  impl.PresentScaled();
  impl.BindTarget(nullptr, w, h);
  glUseProgram(p->Id);
  // Canvas coordinates are pixels of the target with the origin at the lower left. On 800 x 600
  // the point (400, 300) becomes (0, 0) in clip space.
  const glm::mat4 toClip = glm::ortho(0.0f, static_cast<float>(w), 0.0f, static_cast<float>(h), -1.0f, 1.0f);
  glUniformMatrix4fv(p->CanvasToClip, 1, GL_FALSE, glm::value_ptr(toClip));
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(impl.UiVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl.UiVbo);
  glActiveTexture(GL_TEXTURE0);

  auto& atlas = impl.Atlas;
  if (!atlas.Texture) {
    glGenTextures(1, &atlas.Texture);
    glBindTexture(GL_TEXTURE_2D, atlas.Texture);
    // Cleared explicitly so the gaps between glyphs are empty; linear filtering at a glyph's edge
    // reads into them.
    std::vector<std::uint8_t> zero(static_cast<std::size_t>(GlyphAtlas::Size) * GlyphAtlas::Size, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, GlyphAtlas::Size, GlyphAtlas::Size, 0, GL_RED, GL_UNSIGNED_BYTE,
                 zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // Returns a glyph's place on the page, rasterising and uploading it on first use. The reference
  // points into the map and holds until the page starts over.
  auto glyphOf = [&](const UI::Font& font, int px, char32_t cp) -> const Glyph& {
    auto key = std::make_tuple(&font, px, cp);
    if (auto it = atlas.Glyphs.find(key); it != atlas.Glyphs.end()) return it->second;
    UI::GlyphBitmap bmp = font.Rasterize(cp, static_cast<float>(px));
    // The extra texel keeps a gap between neighbours. At X = 1010 a glyph 20 wide would reach
    // 1031, beyond 1024, so it opens a new shelf below the tallest glyph of this one.
    if (atlas.X + bmp.Width + 1 > GlyphAtlas::Size) {
      atlas.X = 1;
      atlas.Y += atlas.ShelfHeight + 1;
      atlas.ShelfHeight = 0;
    }
    if (atlas.Y + bmp.Height + 1 > GlyphAtlas::Size) {
      // A full page starts over; glyphs of earlier draws of this frame were drawn already.
      atlas.Glyphs.clear();
      atlas.X = atlas.Y = 1;
      atlas.ShelfHeight = 0;
    }
    Glyph g{static_cast<float>(atlas.X) / GlyphAtlas::Size,
            static_cast<float>(atlas.Y) / GlyphAtlas::Size,
            static_cast<float>(atlas.X + bmp.Width) / GlyphAtlas::Size,
            static_cast<float>(atlas.Y + bmp.Height) / GlyphAtlas::Size,
            bmp.Width,
            bmp.Height,
            bmp.OffsetX,
            bmp.OffsetY};
    // Blank glyphs such as a space have no pixels to upload, but are still stored so they are not
    // rasterised again.
    if (bmp.Width > 0 && bmp.Height > 0) {
      glBindTexture(GL_TEXTURE_2D, atlas.Texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, atlas.X, atlas.Y, bmp.Width, bmp.Height, GL_RED, GL_UNSIGNED_BYTE,
                      bmp.Alpha.data());
    }
    atlas.X += bmp.Width + 1;
    atlas.ShelfHeight = std::max(atlas.ShelfHeight, bmp.Height);
    return atlas.Glyphs.emplace(key, g).first->second;
  };

  // Texture 0 and mode -1 match no command, so the first one sets the batch state; the flush it
  // causes finds no vertices and returns.
  GLuint boundTexture = 0;
  int boundMode = -1;
  bool clipped = false;
  Rect clip;
  // Draws what has been gathered with the state of the batch, then empties it. It must therefore
  // run before that state is changed.
  auto flush = [&] {
    if (impl.UiVertices.empty()) return;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(impl.UiVertices.size() * sizeof(UiVertex)),
                 impl.UiVertices.data(), GL_STREAM_DRAW);
    // Bound here and not when the command is read, because uploading a glyph or texture in between
    // changes the binding.
    glBindTexture(GL_TEXTURE_2D, boundTexture);
    glUniform1i(p->TextMode, boundMode);
    if (clipped) {
      glEnable(GL_SCISSOR_TEST);
      // The scissor counts from the lower left, as canvas coordinates do, so y needs no flipping.
      glScissor(static_cast<GLint>(std::floor(clip.X)), static_cast<GLint>(std::floor(clip.Y)),
                static_cast<GLsizei>(std::ceil(clip.Width)), static_cast<GLsizei>(std::ceil(clip.Height)));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(impl.UiVertices.size()));
    ++m_stats.DrawCalls;
    impl.UiVertices.clear();
  };
  auto quad = [&](const std::array<glm::vec2, 4>& c, const std::array<glm::vec2, 4>& uv,
                  const glm::vec4& col) {
    // Two triangles, 0-1-2 and 0-2-3, so the corners must go round the quad in order. Culling is
    // off, so the direction does not matter.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k : order)
      impl.UiVertices.push_back({c[static_cast<std::size_t>(k)].x, c[static_cast<std::size_t>(k)].y,
                                 uv[static_cast<std::size_t>(k)].x, uv[static_cast<std::size_t>(k)].y, col.r,
                                 col.g, col.b, col.a});
  };
  for (const auto& cmd : list.Commands) {
    const bool text = cmd.Type == CanvasDrawCommand::Kind::Text;
    GLuint tex = impl.White;
    if (text) {
      tex = atlas.Texture;
    } else if (cmd.TextureData) {
      tex = impl.TextureId(*cmd.TextureData);
    }
    const int mode = text ? 1 : 0;
    // The rectangles are compared only for clipped commands; leftover values in an unclipped one
    // do not break up a batch.
    const bool clipChange = cmd.Clipped != clipped || (cmd.Clipped && !(cmd.Clip == clip));
    if (tex != boundTexture || mode != boundMode || clipChange) {
      flush();
      boundTexture = tex;
      boundMode = mode;
      clipped = cmd.Clipped;
      clip = cmd.Clip;
    }
    // An empty clip shows nothing, and GL rejects a scissor with a negative size.
    if (cmd.Clipped && (cmd.Clip.Width <= 0.0f || cmd.Clip.Height <= 0.0f)) continue;
    if (!text) {
      quad(cmd.Corners, cmd.UVs, cmd.Color);
      continue;
    }
    if (!cmd.Font) continue;
    // Whole pixel sizes of at least 1, so that nearly equal sizes share glyphs on the page.
    const int px = std::max(1, static_cast<int>(std::lround(cmd.PixelSize)));
    // For a font size of 14 drawn at 28 pixels, k is 0.5, and a glyph bitmap 20 pixels wide covers
    // 10 text units.
    const float k = cmd.FontSize / static_cast<float>(px);  // text units per raster pixel
    for (auto& g : cmd.Glyphs) {
      const std::size_t before = atlas.Glyphs.size();
      const Glyph& gl = glyphOf(*cmd.Font, px, g.Codepoint);
      if (atlas.Glyphs.size() < before) {
        // The page started over: what was batched refers to the old page.
        impl.UiVertices.clear();
      }
      if (gl.Width == 0 || gl.Height == 0) continue;
      const float x0 = g.Origin.x + static_cast<float>(gl.OffsetX) * k;
      // Y points up in text space while bitmap offsets and rows run down: the top edge is the
      // origin less the offset, and the bottom edge lies the bitmap's height below it.
      const float y1 = g.Origin.y - static_cast<float>(gl.OffsetY) * k;
      const float x1 = x0 + static_cast<float>(gl.Width) * k;
      const float y0 = y1 - static_cast<float>(gl.Height) * k;
      // Takes a point of the text's own plane to canvas coordinates; the two axes carry rotation
      // and scale.
      auto at = [&](float x, float y) { return cmd.Origin + cmd.AxisX * x + cmd.AxisY * y; };
      // Lower left, upper left, upper right, lower right. The lower corners take V1, the end of
      // the bitmap's rows, which keeps the text upright.
      quad({at(x0, y0), at(x0, y1), at(x1, y1), at(x1, y0)},
           {glm::vec2(gl.U0, gl.V1), glm::vec2(gl.U0, gl.V0), glm::vec2(gl.U1, gl.V0),
            glm::vec2(gl.U1, gl.V1)},
           cmd.Color);
    }
  }
  // The last batch has no following command to push it out.
  flush();
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

// Reads a render texture, or the screen for null, as RGBA bytes and returns its size through width
// and height. Rows run from the bottom up: in an image 100 wide, pixel (3, 2) starts at byte (2 *
// 100 + 3) * 4 = 812. The call waits for the GPU to finish drawing the image.
std::vector<std::uint8_t> GlRenderer::ReadPixels(RenderTexture* source, int& width, int& height) {
  auto& impl = *m_impl;
  // Reading the screen in mid-frame has to include what scaled cameras have drawn.
  if (!source) impl.PresentScaled();
  RenderTexture* rt = source ? source : impl.ScreenTarget.get();
  if (rt) {
    // glReadPixels cannot read a multisampled framebuffer, so the samples are first copied to Fbo,
    // which is the one bound for reading.
    impl.Resolve(rt);
    auto& t = impl.Target(*rt);
    glBindFramebuffer(GL_FRAMEBUFFER, t.Fbo);
    width = t.Width;
    height = t.Height;
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    width = impl.ScreenWidth;
    height = impl.ScreenHeight;
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return pixels;
}

// Copies through the CPU. If the size differs or the destination is not RGBA32, it is left
// unchanged; the check comes after the read because that is what supplies the size.
void GlRenderer::CopyTexture(RenderTexture& source, Texture2D& destination) {
  int w = 0, h = 0;
  auto pixels = ReadPixels(&source, w, h);
  if (w != destination.Width() || h != destination.Height() || destination.Format() != TextureFormat::RGBA32)
    return;
  // RGBA32 stores four bytes per pixel, the same layout ReadPixels returns, so the buffer is moved
  // in without conversion.
  destination.RawData() = std::move(pixels);
  destination.Apply(false, false);
}

}  // namespace Zr::Engine::Platform
