/*
 * Writes HUD values by comparing first and assigning only on a difference; numbers are formatted
 * on the stack.
 */
#include "game/gameplay/HudText.h"

#include <charconv>

#include "platform/engine/ui/Text.h"

namespace Marlowood::Zelkora::GamePlay::hud {

void ShowText(const engine::Ref<engine::Text>& text, std::string_view value) {
    engine::Text* t = text.Get();
    if (!t || t->text == value) return;
    t->text.assign(value);
}

void ShowNumber(const engine::Ref<engine::Text>& text, int value) {
    // The longest 32-bit value, -2147483648, takes 11 characters, so 16 suffice and ec needs no
    // check.
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    ShowText(text, std::string_view(digits, static_cast<size_t>(end - digits)));
}

}  // namespace Marlowood::Zelkora::GamePlay::hud
