#include "ZibbleRaiders/Managers/AudioStandIns.h"

namespace ZibbleRaiders::Audio {

bool AudioMixerStandIn::SetFloat(std::string_view parameter, float decibels) {
    auto it = m_values.find(parameter);
    if (it == m_values.end()) return false;
    it->second = decibels;
    return true;
}

bool AudioMixerStandIn::GetFloat(std::string_view parameter, float& decibels) const {
    auto it = m_values.find(parameter);
    if (it == m_values.end()) return false;
    decibels = it->second;
    return true;
}

}  // namespace ZibbleRaiders::Audio
