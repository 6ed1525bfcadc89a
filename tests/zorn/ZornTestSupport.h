#pragma once
// Shared pieces of the zorn tests: a scratch working folder that the archive search
// path serves, a device of the null backend installed as the layer's device, image
// files made in memory (PNG and JPEG by stb_image_write, DDS by the compat writer)
// and a reader of the device's recorded calls.

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "compat/d3dx9/DdsReader.h"
#include "foundation/ArchiveSystem.h"
#include "tests/compat/CountedRef.h"
#include "zorn/GraphicsGlobals.h"

namespace zorntest {

using Bytes = std::vector<uint8_t>;

inline void MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) return;
  }
}

// A file of the working folder (relative names) with the bytes given.
inline void WriteFile(const std::string& path, const Bytes& bytes) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

inline void AppendBytes(void* context, void* data, int size) {
  Bytes* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// How many times the text holds the piece (a log's lines, say).
inline int CountOf(const std::string& text, const std::string& piece) {
  int count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

// An opaque image of one colour (0xAARRGGBB).
inline Bytes Png(int width, int height, uint32_t argb = 0xFF336699u) {
  std::vector<uint8_t> raw;
  for (int i = 0; i < width * height; ++i) {
    raw.push_back(uint8_t(argb >> 16));
    raw.push_back(uint8_t(argb >> 8));
    raw.push_back(uint8_t(argb));
    raw.push_back(uint8_t(argb >> 24));
  }
  Bytes out;
  stbi_write_png_to_func(AppendBytes, &out, width, height, 4, raw.data(), width * 4);
  return out;
}

// A baseline JPEG (JFIF).
inline Bytes Jpeg(int width, int height) {
  std::vector<uint8_t> raw(size_t(width) * size_t(height) * 3, 0x80);
  Bytes out;
  stbi_write_jpg_to_func(AppendBytes, &out, width, height, 3, raw.data(), 90);
  return out;
}

// A progressive JPEG of one grey channel: its one scan codes each block's DC coefficient,
// every difference 0, so every pixel is 128.
inline Bytes ProgressiveJpeg(int width, int height) {
  Bytes out = {0xFF, 0xD8};
  out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});  // quantisation table 0: all ones
  out.insert(out.end(), 64, 1);
  // The progressive frame: 8 bits, the size, one component (1, sampled 1x1, table 0).
  out.insert(out.end(), {0xFF, 0xC2, 0x00, 0x0B, 0x08, uint8_t(height >> 8), uint8_t(height),
                         uint8_t(width >> 8), uint8_t(width), 0x01, 0x01, 0x11, 0x00});
  // DC table 0: one code of one bit, for the difference category 0.
  out.insert(out.end(), {0xFF, 0xC4, 0x00, 0x14, 0x00, 1});
  out.insert(out.end(), 15, 0);
  out.push_back(0x00);
  // The DC scan of component 1: coefficients 0 to 0, no successive approximation.
  out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00});
  // One zero bit a block, padded with ones.
  const size_t blocks = size_t((width + 7) / 8) * size_t((height + 7) / 8);
  Bytes bits((blocks + 7) / 8, 0x00);
  if (blocks % 8) bits.back() = uint8_t(0xFF >> (blocks % 8));
  out.insert(out.end(), bits.begin(), bits.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// An uncompressed A8R8G8B8 DDS of one level.
inline Bytes Dds(unsigned width, unsigned height, uint32_t argb = 0xFF00FF00u) {
  Bytes level;
  for (unsigned i = 0; i < width * height; ++i) {
    for (int shift = 0; shift < 32; shift += 8) level.push_back(uint8_t(argb >> shift));
  }
  return plat::d3dx9::WriteDds(D3DFMT_A8R8G8B8, width, height, {level});
}

// A temporary working folder, served by the archive search path while the object lives.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/vantrell-zorn-XXXXXX";
    m_root = mkdtemp(pattern);
    char* cwd = getcwd(nullptr, 0);
    m_previous = cwd ? cwd : "/";
    free(cwd);
    EXPECT_EQ(chdir(m_root.c_str()), 0);
    cArchiveSystem::Shutdown();
  }
  ~ScratchFolder() {
    cArchiveSystem::Shutdown();
    EXPECT_EQ(chdir(m_previous.c_str()), 0);
    const std::string command = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  const std::string& root() const { return m_root; }

 private:
  std::string m_root;
  std::string m_previous;
};

// A device of the null backend, installed as the layer's device while the object lives.
class NullDevice {
 public:
  explicit NullDevice(UINT width = 320, UINT height = 240) {
    plat::d3d9::SetBackend(plat::d3d9::Backend::Null);
    m_d3d.reset(Direct3DCreate9(D3D_SDK_VERSION));
    D3DPRESENT_PARAMETERS& parameters = zorn::present_parameters();
    parameters = D3DPRESENT_PARAMETERS{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, m_device.out()),
              D3D_OK);
    zorn::set_d3d_device(m_device.get());
    zorn::set_direct3d(m_d3d.get());
  }
  ~NullDevice() {
    zorn::set_d3d_device(nullptr);
    zorn::set_direct3d(nullptr);
    m_device.reset();
    m_d3d.reset();
    plat::d3d9::SetBackend(plat::d3d9::Backend::OpenGL);
  }
  IDirect3DDevice9* get() const { return m_device.get(); }
  IDirect3DDevice9* operator->() const { return m_device.get(); }

  std::vector<std::string> Calls() const { return plat::d3d9::RecordedCalls(m_device.get()); }
  void ClearCalls() const { plat::d3d9::ClearRecordedCalls(m_device.get()); }
  // The recorded calls that start with the prefix, in order.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : Calls())
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
  }

 private:
  testing_compat::CountedRef<IDirect3D9> m_d3d;
  testing_compat::CountedRef<IDirect3DDevice9> m_device;
};

// The order in which texts occur in a captured output; npos when one is missing.
inline bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& part : parts) {
    at = text.find(part, at);
    if (at == std::string::npos) return false;
    at += part.size();
  }
  return true;
}

}  // namespace zorntest

#include "foundation/SystemInfo.h"
#include "zorn/PlatformFacts.h"
#include "zorn/device.h"
#include "zorn/postprocess.h"
#include "zorn/resource_holder.h"

namespace zorntest {

// Platform facts of a resolution row, published while the object lives.
class PublishedFacts {
 public:
  explicit PublishedFacts(int row) {
    m_facts.RecordResolution(row);
    m_previous = xPublishPlatformFacts(&m_facts);
  }
  ~PublishedFacts() { xPublishPlatformFacts(m_previous); }
  OrinPlatformFacts& facts() { return m_facts; }

 private:
  OrinPlatformFacts m_facts;
  OrinPlatformFacts* m_previous = nullptr;
};

}  // namespace zorntest

namespace zorntest {

// A post-process effect that adds nothing, so that a frame lists one.
class BlankEffect : public zorn::postprocess::abstract_effect {
 public:
  void set_points(const orin::math::vector2f&, const orin::math::vector2f&) override {}
  void set_distance(const float&) override {}
  void set_width(const float&) override {}
  void set_strength(const float&) override {}
  void render() override {}
};

// The post-process effect files in the working folder, video memory enough for the
// pass, and the device object 0 made on the installed device; the frame's effects, the
// device object and the shaders' effects go with the object.
class PostprocessDevice {
 public:
  PostprocessDevice() {
    WriteFile("Assets/Shaders/Shared/null_postprocess.fx",
              "effect 1\ntechnique level_sm20 program=null_post passes=1\n");
    WriteFile("Assets/Shaders/Shared/distortion_postprocess_effect.fx",
              "effect 1\ntechnique level_sm20 program=distortion_ring passes=1\n");
    SetVideoMemory(128);
    zorn::get_device(0).reset(new zorn::device());
  }
  ~PostprocessDevice() {
    zorn::postprocess::effects.clear();
    zorn::get_device(0).reset();
    zorn::resource_holder::release_all();
    cSystemInfo::SetVideoMemoryQuery(nullptr);
  }
  static void SetVideoMemory(uint64_t megabytes) {
    cSystemInfo::SetVideoMemoryQuery([megabytes] { return megabytes << 20; });
  }
};

}  // namespace zorntest
