#pragma once
// How the OpenGL backend stores each pixel format: the internal format, the
// client format and type of uploads and read-backs, and the swizzle that gives
// luminance, alpha and formats without alpha their colours.

#include <epoxy/gl.h>

#include "compat/d3d9/D3D9Types.h"

namespace plat::d3d9 {

struct GLFormat {
  bool valid = false;
  GLenum internal = 0;
  GLenum format = 0;
  GLenum type = 0;
  bool compressed = false;
  bool decompress = false;  // block-compressed data that the driver can not take
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// The storage of a format; valid is false for formats the backend can not hold.
// Block-compressed formats stay compressed when s3tc is true (the driver takes
// S3TC) and are otherwise decompressed to A8R8G8B8 on upload.
GLFormat FormatFor(D3DFORMAT format, bool s3tc);

}  // namespace plat::d3d9
