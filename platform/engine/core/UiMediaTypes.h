#pragma once
namespace engine {
// Registers the UI, audio, video and texture component types and the resource loaders
// for images, sounds and mixers. Runs once per process.
void RegisterUiAndMediaTypes();
}  // namespace engine
