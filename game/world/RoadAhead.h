#pragma once
// In the splash scene: while the splash waits, builds the road the main menu shows first (the
// saved level's, as the level spawner builds it) for the scene that loads next, and reads the
// chunk templates and the models on helper threads, so that the menu's first frame only places
// the chunks.
#include <string>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Template.h"

namespace engine {
template <class T> class FieldList;
}

class RoadAhead : public engine::Component {
public:
    engine::Template LevelSpawnerObj;  // the spawner the menu creates: its chunk templates are read from it
    std::vector<std::string> Models;   // model resources read ahead
    // Scaled seconds from the start to building the road: its chunks load the models, so the
    // reads get this long to be done (a build before their end waits for them).
    float Delay = 2;

    static void Fields(engine::FieldList<RoadAhead>& f);
    void Start() override;
    // Once the save is loaded (the level decides the road) and Delay has passed, then never
    // again.
    void Update() override;

    // The chunk templates of the spawner template's LevelSpawn; empty (logged) when it has none.
    static std::vector<engine::Template> ChunkTemplates(const engine::Template& spawner);
    // Their resource paths, as the template names them (read ahead from the start).
    static std::vector<std::string> ChunkPaths(const engine::Template& spawner);

private:
    bool reading = false;
    size_t loaded = 0;  // chunk templates this frame's thread has loaded, from the back
    bool prepared = false;
    double startedAt = 0;
};
