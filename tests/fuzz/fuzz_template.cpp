// Scene and template descriptions built into objects: unknown types, broken references,
// nested templates, odd values.
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Template.h"
#include "tests/fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Engine& e = fuzzsupport::QuietEngine();
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    engine::Json doc = engine::Json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return 0;
    auto it = doc.find("object");
    const engine::Json& root = it != doc.end() ? *it : doc;
    if (!root.is_object()) return 0;
    // The template gets its own copy of the root.
    engine::Template p{"fuzz", std::make_shared<const engine::Json>(root)};
    if (engine::SceneObject* o = engine::Spawn(p)) {
        e.Step(1.0 / 60);
        engine::DestroyAtOnce(o);
    }
    // This step also runs when nothing was spawned, and otherwise lets the engine run on after the
    // object is gone.
    e.Step(1.0 / 60);
    return 0;
}
