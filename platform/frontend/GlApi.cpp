/*
 * Expands the header's function list into one driver lookup per entry point, in list order, and
 * stops at the first that cannot be found, leaving the later pointers null.
 */
#include "platform/frontend/GlApi.h"

#include <SDL.h>

namespace frontend {

bool LoadGl(GlApi& gl, const char** missing) {
#define ZELK_GL_LOAD(type, name)                                         \
    gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
    if (!gl.name) {                                                      \
        if (missing) *missing = "gl" #name;                              \
        return false;                                                    \
    }
    ZELK_GL_FUNCTIONS(ZELK_GL_LOAD)
#undef ZELK_GL_LOAD
    return true;
}

}  // namespace frontend
