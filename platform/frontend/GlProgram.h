#pragma once
// A linked shader program built from one vertex and one fragment source body.
#include <string>

#include "platform/frontend/GlApi.h"

namespace frontend {

class GlProgram {
public:
    // `header` is the context's version line; false (with the compiler's log) on failure.
    bool Build(const GlApi& gl, const char* header, const char* vertexBody, const char* fragmentBody, std::string& log);
    void Use() const { gl_->UseProgram(id_); }
    GLint Uniform(const char* name) const { return gl_->GetUniformLocation(id_, name); }
    void Destroy();

private:
    const GlApi* gl_ = nullptr;
    GLuint id_ = 0;
};

}  // namespace frontend
