#pragma once
// Writing numbers and words into HUD texts. A text is rewritten only when what it shows
// changes, so a HUD refreshed every frame costs no allocation while its values stand.
#include <string_view>

#include "platform/engine/core/Object.h"

namespace engine {
class Text;
}

namespace Marlowood::Zelkora::GamePlay::hud {

// Both do nothing when the text is unset.
void ShowText(const engine::Ref<engine::Text>& text, std::string_view value);
void ShowNumber(const engine::Ref<engine::Text>& text, int value);

}  // namespace Marlowood::Zelkora::GamePlay::hud
