/*
 * Ties the UI layer to the engine's registries in one call, so components are known by name and
 * image files can load as sprites.
 */
#include "platform/engine/ui/UiTypes.h"

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/OutsideInput.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/media/MediaTypes.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/Slider.h"
#include "platform/engine/ui/Sprite.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/Toggle.h"

namespace engine {

void RegisterUiTypes() {
    RegisterComponent<Canvas>("Canvas");
    RegisterComponent<CanvasGroup>("CanvasGroup");
    RegisterComponent<Text>("Text");
    RegisterComponent<Image>("Image");
    RegisterComponent<RawImage>("RawImage");
    RegisterComponent<Button>("Button");
    RegisterComponent<Toggle>("Toggle");
    RegisterComponent<Slider>("Slider");
    Resources::RegisterLoader(typeid(Sprite), ImageExtensions(), [](const std::string& f) -> std::shared_ptr<Asset> {
        auto t = LoadTextureFile(f);
        // Create gets no rect, so the sprite spans the whole texture; a file that yields no
        // texture gives null.
        return t ? Sprite::Create(t) : nullptr;
    });
    // Hands over a function, not a reference, so the event system is looked up when that function
    // is called.
    Outside::SetPointerReceiver([]() -> PointerReceiver& { return EventSystem::Current(); });
}

}  // namespace engine
