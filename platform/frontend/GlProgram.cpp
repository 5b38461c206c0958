/*
 * Compiles two shader bodies under a shared header and links them into one program, passing the
 * driver's log back when a step fails. The table given to Build is kept by pointer and must
 * outlive the program.
 */
#include "platform/frontend/GlProgram.h"

namespace frontend {
namespace {
// Returns 0 on failure, a name GL does not give to a shader. The header goes first because GLSL
// wants its version line ahead of other code.
GLuint Compile(const GlApi& gl, GLenum kind, const char* header, const char* body, std::string& log) {
    GLuint s = gl.CreateShader(kind);
    const char* parts[] = {header, body};
    gl.ShaderSource(s, 2, parts, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        gl.GetShaderInfoLog(s, sizeof buffer, nullptr, buffer);
        log = buffer;
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

bool GlProgram::Build(const GlApi& gl, const char* header, const char* vertexBody, const char* fragmentBody, std::string& log) {
    gl_ = &gl;
    GLuint vs = Compile(gl, GL_VERTEX_SHADER, header, vertexBody, log);
    if (!vs) return false;
    GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, header, fragmentBody, log);
    if (!fs) {
        gl.DeleteShader(vs);
        return false;
    }
    id_ = gl.CreateProgram();
    gl.AttachShader(id_, vs);
    gl.AttachShader(id_, fs);
    gl.LinkProgram(id_);
    // The linked program no longer needs the shader objects. GL keeps attached ones until the
    // program itself is deleted.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        gl.GetProgramInfoLog(id_, sizeof buffer, nullptr, buffer);
        log = buffer;
        // id_ stays set after a failed link, so Destroy can still release the program.
        return false;
    }
    return true;
}

void GlProgram::Destroy() {
    if (gl_ && id_) gl_->DeleteProgram(id_);
    id_ = 0;
}

}  // namespace frontend
