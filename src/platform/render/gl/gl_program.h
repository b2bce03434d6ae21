#pragma once

#include <epoxy/gl.h>

namespace platform::render::gl {

// Compiles and links a vertex and a fragment shader of GLSL 3.30; a failure
// throws std::runtime_error with the driver's log.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource);

}  // namespace platform::render::gl
