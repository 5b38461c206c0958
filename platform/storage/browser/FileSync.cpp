// The persistent folder is IndexedDB seen through Emscripten's file system: a change is
// in memory until a sync copies it. One sync at a time; changes made meanwhile are
// copied by one more sync when it ends.
#include "platform/storage/FileSync.h"

#include <emscripten.h>

namespace storage {
namespace {

// clang-format off
EM_JS(void, StartSync, (), {
    if (typeof IDBFS === 'undefined' || !Module.zelkPersistent) return;
    var state = Module.zelkSync || (Module.zelkSync = {running: false, again: false, count: 0});
    if (state.running) { state.again = true; return; }
    state.running = true;
    FS.syncfs(false, function done(error) {
        if (error) console.error('zelkora: saving to IndexedDB failed: ' + error);
        state.count++;
        if (state.again) {
            state.again = false;
            FS.syncfs(false, done);
        } else {
            state.running = false;
        }
    });
});
// clang-format on

}  // namespace

void PersistChanges() { StartSync(); }

}  // namespace storage
