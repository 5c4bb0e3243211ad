#include "ZibbleRaiders/Settings/EnginePorts.h"

#include <Engine/DeviceInfo.h>

namespace ZibbleRaiders::Settings {

HeadlessRenderingControls::HeadlessRenderingControls() {
    // Authored shadow distances of the three levels; only the top one needs the depth texture.
    Levels.push_back(std::make_shared<RenderPipelineSettings>(RenderPipelineSettings{true, 1.0f, 25.0f, false}));
    Levels.push_back(std::make_shared<RenderPipelineSettings>(RenderPipelineSettings{true, 1.0f, 50.0f, false}));
    Levels.push_back(std::make_shared<RenderPipelineSettings>(RenderPipelineSettings{true, 1.0f, 80.0f, true}));
}

std::shared_ptr<const RenderPipelineSettings> HeadlessRenderingControls::QualityLevelPipeline(int level) const {
    if (level < 0 || level >= static_cast<int>(Levels.size())) return nullptr;
    return Levels[static_cast<std::size_t>(level)];
}

namespace {
struct Installed {
    std::shared_ptr<const Zr::Engine::IDeviceInfo> Device;
    std::shared_ptr<IRenderingControls> Rendering;
};
Installed& Platform() {
    static Installed installed;
    return installed;
}
}  // namespace

const Zr::Engine::IDeviceInfo& EnginePlatform::Device() {
    auto& p = Platform();
    if (!p.Device) p.Device = std::make_shared<Zr::Engine::DesktopDeviceInfo>();
    return *p.Device;
}

IRenderingControls& EnginePlatform::Rendering() {
    auto& p = Platform();
    if (!p.Rendering) p.Rendering = std::make_shared<HeadlessRenderingControls>();
    return *p.Rendering;
}

void EnginePlatform::Install(std::shared_ptr<const Zr::Engine::IDeviceInfo> device, std::shared_ptr<IRenderingControls> rendering) {
    auto& p = Platform();
    if (device) p.Device = std::move(device);
    if (rendering) p.Rendering = std::move(rendering);
}

}  // namespace ZibbleRaiders::Settings
