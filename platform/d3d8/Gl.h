// OpenGL declarations for the layer: the core profile entry points that libOpenGL exports.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
