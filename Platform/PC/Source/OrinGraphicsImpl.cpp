/*
 * Brings up the window, the Direct3D object and the device in that order, draws and presents
 * frames, and takes all of it down again. Each start-up step leaves its result in a member that
 * the next one reads, and the Direct3D pointers are also published to the zorn layer. RenderFrame
 * first deals with a lost device, then clears, lets the sky box and the application draw, takes a
 * requested screenshot and presents. The line, lock and shadow helpers work on the same device,
 * and those that draw or switch targets flush the sprite batch first so that drawing order holds.
 * A scene device may be absent, so each use of it is guarded.
 */
#include "Platform/PC/Source/OrinGraphicsImpl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/PC/Source/ApplicationHooks.h"
#include "Platform/PC/Source/OrinWinProc.h"
#include "compat/window/Window.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/Logger.h"
#include "foundation/SystemInfo.h"
#include "foundation/TextLibrary.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"
#include "render2d/SkyBox.h"
#include "zorn/BitmapCache.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/OrinGraphics.h"
#include "zorn/PlatformFacts.h"
#include "zorn/Resolutions.h"
#include "zorn/camera.h"
#include "zorn/device.h"

namespace {

constexpr D3DCOLOR kClearColour = 0xFF000000;

// Null is accepted, and the pointer is nulled after the release, so a second call on the same
// member does nothing.
template <class T>
void ReleaseInterface(T*& pointer) {
  if (pointer) {
    pointer->Release();
    pointer = nullptr;
  }
}

// CreateDirect3D refuses to start when the desktop's format is not in this list. In windowed mode
// that same format becomes the back buffer's format.
bool IsAcceptedDesktopFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A2B10G10R10:
      return true;
    default:
      return false;
  }
}

// No message boxes on this platform: the texts go to the debug log.
void ShowMessage(const char16_t* captionKey, const char16_t* textKey) {
  TextLibrary* text = TextLibrary::GetInstance();
  xDebugPrintf("%s: %s\n", text->GetText(cString(captionKey)).ToUTF8().c_str(),
               text->GetText(cString(textKey)).ToUTF8().c_str());
}

// The answer is narrow text because the log formats in LogCaps print it with %hs inside a UTF-16
// format string.
const char* Flag(DWORD bits, DWORD flag) { return (bits & flag) ? "1" : "0"; }

// One back-buffer pixel as blue, green, red.
void ReadPixel(const uint8_t* source, D3DFORMAT format, uint8_t out[3]) {
  // The 16-bit pixel is put together from its low byte first, then each field is stretched to
  // 0..255 by multiplying before dividing. A 5-bit 31 gives 31 * 255 / 31 = 255 and a 5-bit 16
  // gives 131; green has 6 bits here, so it divides by 63.
  if (format == D3DFMT_R5G6B5) {
    const uint16_t p = static_cast<uint16_t>(source[0] | (source[1] << 8));
    out[0] = static_cast<uint8_t>((p & 0x1F) * 255 / 31);
    out[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) * 255 / 63);
    out[2] = static_cast<uint8_t>(((p >> 11) & 0x1F) * 255 / 31);
  } else if (format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5) {
    // Here green has 5 bits as well, so red starts at bit 10 rather than 11. The top bit, unused
    // or alpha, is masked away.
    const uint16_t p = static_cast<uint16_t>(source[0] | (source[1] << 8));
    out[0] = static_cast<uint8_t>((p & 0x1F) * 255 / 31);
    out[1] = static_cast<uint8_t>(((p >> 5) & 0x1F) * 255 / 31);
    out[2] = static_cast<uint8_t>(((p >> 10) & 0x1F) * 255 / 31);
  } else {
    // The 8-bit formats already lie in memory as blue, green, red, which is also the order a
    // 24-bit BMP wants.
    out[0] = source[0];
    out[1] = source[1];
    out[2] = source[2];
  }
}

int BytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X4R4G4B4:
      return 2;
    default:
      return 4;
  }
}

// Writes the low byte first whatever the host's byte order, as BMP headers need: 24 becomes 18 00
// in hexadecimal.
void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low byte first like PutU16, so 54 becomes 36 00 00 00 in hexadecimal.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Callers use the result without a null check, so the platform facts must be installed before this
// class is put to work.
OrinPlatformFacts* Platform() { return xGetPlatformFacts(); }

}  // namespace

// The camera exists from construction, before there is a window or device; CreateSceneDevice later
// gives it its device side through create_device.
OrinGraphicsImpl::OrinGraphicsImpl()
    : m_camera(zorn::create_camera(
          orin::math::vector3f(0.0f, 0.0f, -1200.0f), orin::math::vector3f(0.0f, 0.0f, 0.0f),
          orin::math::vector3f(0.0f, 1.0f, 0.0f), 1.0f, 100000.0f, false)) {}

// Shutdown runs only after a completed Initialise. The saved depth-stencil surface is released
// here because Shutdown does not touch it; it is held only when a shadow pass was begun and not
// ended.
OrinGraphicsImpl::~OrinGraphicsImpl() {
  if (m_initialised) Shutdown();
  m_camera.reset();
  ReleaseInterface(m_savedDepthStencil);
}

// --- Window and start-up -----------------------------------------------------------

int16_t OrinGraphicsImpl::CreateAppWindow(int16_t) {
  // The window class of the desktop system has no counterpart: the window layer
  // takes the procedure with each window.
  m_classRegistered = true;
  // The platform's size is that of the drawing area, so a windowed start adds the frame: both
  // sides in width, the caption with the top frame and then the bottom frame in height. With a
  // side frame of 3, a width of 1024 asks for 1030. Full screen takes the size as it is.
  const WindowMetrics& metrics = xGetWindowMetrics();
  int width = Platform()->GetWidth();
  int height = Platform()->GetHeight();
  if (Platform()->IsWindowed()) {
    width += 2 * metrics.dialogFrameWidth;
    height += metrics.frameAndCaptionHeight + metrics.dialogFrameHeight;
  }
  plat::WindowOptions options;
  options.windowed = Platform()->IsWindowed();
  options.procedure = &OrinWinProc;
  // Hidden until its first frame is presented: between the window and the first frame
  // the start-up builds the script state, runs the start-up script and preloads, and the
  // window would stand black all that time; shown with its first frame, it opens on the
  // loading screen.
  options.hidden = true;
  // Reset with each new window, so that RenderFrame shows this one too after an earlier Shutdown
  // and a new start.
  m_windowShown = false;
  plat::WindowHandle window =
      plat::CreateWindow(Platform()->GetApplicationName().ToUTF8(), width, height, options);
  if (!window) {
    xDebugPrintf("Couldnt create the window: %s\n", plat::LastError().c_str());
    return kCreateFailed;
  }
  // The platform object and this class hold the same handle from here on. The resolution and size
  // are copied only once the window exists, so a failed creation leaves the earlier values.
  Platform()->SetWindow(window);
  m_window = window;
  m_resolution = static_cast<int16_t>(Platform()->GetResolution());
  m_width = static_cast<int16_t>(Platform()->GetWidth());
  m_height = static_cast<int16_t>(Platform()->GetHeight());
  return 0;
}

// Runs after CreateAppWindow, whose window it minimises on an unaccepted format, and before
// CreateDevice, which needs both the Direct3D object and the desktop mode read here.
int16_t OrinGraphicsImpl::CreateDirect3D() {
  m_direct3d = Direct3DCreate9(32);
  if (!m_direct3d) return kCreateFailed;
  zorn::set_direct3d(m_direct3d);
  HRESULT hr = m_direct3d->GetAdapterDisplayMode(0, &m_desktopMode);
  if (FAILED(hr)) {
    DXTraceW(__FILE__, __LINE__, hr, L"Can't Get Adapter Mode", TRUE);
    return kCreateFailed;
  }
  if (IsAcceptedDesktopFormat(m_desktopMode.Format)) return 0;
  ShowMessage(u"[ERRORLOAD0]", u"[ERRORRES]");
  if (m_window) plat::MinimizeWindow(m_window);
  return kCreateFailed;
}

// Fills the zorn layer's shared present parameters in place rather than a local copy, because
// RenderFrame hands the same structure to Reset after a device loss. Whatever is set here
// therefore also describes the device after each recovery.
int16_t OrinGraphicsImpl::CreateDevice() {
  D3DPRESENT_PARAMETERS& parameters = zorn::present_parameters();
  std::memset(&parameters, 0, sizeof(parameters));
  const bool windowed = Platform()->IsWindowed();
  parameters.BackBufferWidth = static_cast<UINT>(Platform()->GetWidth());
  parameters.BackBufferHeight = static_cast<UINT>(Platform()->GetHeight());
  // A windowed back buffer follows the desktop's format, while full screen sets its own 32-bit
  // mode.
  parameters.BackBufferFormat = windowed ? m_desktopMode.Format : D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
  parameters.MultiSampleQuality = 0;
  parameters.SwapEffect = windowed ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_FLIP;
  parameters.hDeviceWindow = m_window;
  parameters.Windowed = windowed ? TRUE : FALSE;
  // The device makes the depth buffer itself and makes it again on Reset. The format needs its
  // stencil bits, since Clear and ClearRects also clear the stencil, and Direct3D fails such a
  // clear when the depth buffer has none.
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
  parameters.Flags = 0;
  parameters.FullScreen_RefreshRateInHz = 0;
  // Present waits for the display's vertical retrace, which limits the frame rate to the refresh
  // rate.
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;

  UINT adapter = 0;
  D3DDEVTYPE type = D3DDEVTYPE_HAL;
  const UINT adapters = m_direct3d->GetAdapterCount();
  // Adapter 0 with hardware rendering is the default. The first adapter whose description contains
  // "PerfHUD" replaces it, together with the reference device type, which is how that profiling
  // tool's adapter is opened.
  for (UINT i = 0; i < adapters; ++i) {
    D3DADAPTER_IDENTIFIER9 identifier{};
    m_direct3d->GetAdapterIdentifier(i, 0, &identifier);
    // Ends the text by force, so strstr cannot run past the array even if the driver filled it
    // completely or the query left it unterminated.
    identifier.Description[sizeof(identifier.Description) - 1] = '\0';
    if (std::strstr(identifier.Description, "PerfHUD")) {
      adapter = i;
      type = D3DDEVTYPE_REF;
      break;
    }
  }

  D3DCAPS9 caps{};
  HRESULT hr = m_direct3d->GetDeviceCaps(adapter, type, &caps);
  ASSERT(SUCCEEDED(hr), "couldnt get device caps");
  LogCaps(caps);

  // Hardware vertex processing is asked for only when the caps report transform and lighting; the
  // device creation would otherwise fail on such an adapter. The software path is slower but still
  // starts.
  DWORD vertexProcessing = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  if (!(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
    xGetLogger().Print(
        u"device doesnt support hardware t&l. falling back on software vertex processing.\n");
    vertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  }
  // There is no software path for pixel shaders as there is for vertices, so anything below 2.0
  // ends the start-up before a device is made.
  if (caps.PixelShaderVersion < D3DPS_VERSION(2, 0)) {
    xGetLogger().Print(u"device doesnt support required shader version.\n");
    return kCreateFailed;
  }
  // The multithreaded flag lets other threads call the device, at the price of a lock in its
  // calls. The FPU flag keeps Direct3D from lowering the calling thread to single precision, which
  // the sum below checks.
  hr = m_direct3d->CreateDevice(adapter, type, m_window,
                                vertexProcessing | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE,
                                &parameters, &m_device);
  // The pointer is nulled on failure so that the guards on m_device elsewhere hold and Initialise
  // can call this method a second time.
  if (FAILED(hr) || !m_device) {
    DXTraceW(__FILE__, __LINE__, hr, L"Can't Create Device", TRUE);
    m_device = nullptr;
    return kCreateFailed;
  }
  xGetLogger().Print(u"  vertex shader profile: %hs\n", D3DXGetVertexShaderProfile(m_device));
  xGetLogger().Print(u"  pixel shader profile: %hs\n", D3DXGetPixelShaderProfile(m_device));

  // Between 2^52 and 2^53 neighbouring doubles are exactly 1 apart, so adding 5 to 1.5 x 2^52
  // leaves 5 in the low 32 bits of the result. In single precision the 5 would be rounded away and
  // those bits would be 0. The volatile keeps the addition at run time, where the control word
  // counts.
  volatile double big = 1.5 * 4503599627370496.0;  // 1.5 x 2^52
  double sum = big + 5.0;
  uint64_t bits;
  std::memcpy(&bits, &sum, sizeof(bits));
  const uint32_t res = static_cast<uint32_t>(bits);
  ASSERT(res == 5, "FPU Control word altered");

  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  // Published only after the device is complete, so the zorn layer does not receive a pointer from
  // a failed attempt.
  zorn::set_d3d_device(m_device);
  return 0;
}

// Only writes to the log and decides nothing; CreateDevice makes its choices from the same caps
// afterwards. It needs m_direct3d for the format checks at the end.
void OrinGraphicsImpl::LogCaps(const D3DCAPS9& caps) {
  cLogger& log = xGetLogger();
  log.Print(u"Caps\n");
  log.Print(u"  DeviceType: %d\n", static_cast<int>(caps.DeviceType));
  log.Print(u"  AdapterOrdinal: %d\n", static_cast<int>(caps.AdapterOrdinal));
  // The shader version keeps the major number in bits 8 to 15 and the minor in bits 0 to 7:
  // 0xFFFE0300 prints as 3.0.
  log.Print(u"  VertexShaderVersion: %d.%d\n",
            static_cast<int>((caps.VertexShaderVersion >> 8) & 0xFF),
            static_cast<int>(caps.VertexShaderVersion & 0xFF));
  log.Print(u"  PixelShaderVersion: %d.%d\n",
            static_cast<int>((caps.PixelShaderVersion >> 8) & 0xFF),
            static_cast<int>(caps.PixelShaderVersion & 0xFF));
  log.Print(u"  MaxVShaderInstructionsExecuted: %d\n",
            static_cast<int>(caps.MaxVShaderInstructionsExecuted));
  log.Print(u"  MaxPShaderInstructionsExecuted: %d\n",
            static_cast<int>(caps.MaxPShaderInstructionsExecuted));
  log.Print(u"  NumSimultaneousRTs: %d\n", static_cast<int>(caps.NumSimultaneousRTs));
  log.Print(u"  MaxStreams: %d\n", static_cast<int>(caps.MaxStreams));
  log.Print(u"  MaxPrimitiveCount: %d\n", static_cast<int>(caps.MaxPrimitiveCount));
  log.Print(u"  Max texture dimensions: %dx%d\n", static_cast<int>(caps.MaxTextureWidth),
            static_cast<int>(caps.MaxTextureHeight));
  struct FlagLine {
    const char16_t* format;
    DWORD bits;
    DWORD flag;
  };
  // Each row pairs a flag with the caps word it belongs to. The same bit means something else in
  // another word, so a new row must name the right one.
  const FlagLine flags[] = {
      {u"  D3DCAPS3_COPY_TO_VIDMEM: %hs\n", caps.Caps3, D3DCAPS3_COPY_TO_VIDMEM},
      {u"  D3DCAPS3_COPY_TO_SYSTEMMEM: %hs\n", caps.Caps3, D3DCAPS3_COPY_TO_SYSTEMMEM},
      {u"  D3DCURSORCAPS_COLOR: %hs\n", caps.CursorCaps, D3DCURSORCAPS_COLOR},
      {u"  D3DCURSORCAPS_LOWRES: %hs\n", caps.CursorCaps, D3DCURSORCAPS_LOWRES},
      {u"  D3DDEVCAPS_CANRENDERAFTERFLIP: %hs\n", caps.DevCaps, D3DDEVCAPS_CANRENDERAFTERFLIP},
      {u"  D3DDEVCAPS_HWTRANSFORMANDLIGHT: %hs\n", caps.DevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT},
      {u"  D3DDEVCAPS_PUREDEVICE: %hs\n", caps.DevCaps, D3DDEVCAPS_PUREDEVICE},
      {u"  D3DPMISCCAPS_COLORWRITEENABLE: %hs\n", caps.PrimitiveMiscCaps,
       D3DPMISCCAPS_COLORWRITEENABLE},
      {u"  D3DPMISCCAPS_CLIPTLVERTS: %hs\n", caps.PrimitiveMiscCaps, D3DPMISCCAPS_CLIPTLVERTS},
      {u"  D3DPMISCCAPS_NULLREFERENCE: %hs\n", caps.PrimitiveMiscCaps, D3DPMISCCAPS_NULLREFERENCE},
      {u"  D3DPMISCCAPS_INDEPENDENTWRITEMASKS: %hs\n", caps.PrimitiveMiscCaps,
       D3DPMISCCAPS_INDEPENDENTWRITEMASKS},
      {u"  D3DPMISCCAPS_SEPARATEALPHABLEND: %hs\n", caps.PrimitiveMiscCaps,
       D3DPMISCCAPS_SEPARATEALPHABLEND},
      {u"  D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS: %hs\n", caps.PrimitiveMiscCaps,
       D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS},
      {u"  D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING: %hs\n", caps.PrimitiveMiscCaps,
       D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING},
      {u"  D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS: %hs\n", caps.RasterCaps,
       D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS},
      {u"  D3DPRASTERCAPS_SCISSORTEST: %hs\n", caps.RasterCaps, D3DPRASTERCAPS_SCISSORTEST},
      {u"  D3DPRASTERCAPS_DEPTHBIAS: %hs\n", caps.RasterCaps, D3DPRASTERCAPS_DEPTHBIAS},
      {u"  D3DPTEXTURECAPS_POW2: %hs\n", caps.TextureCaps, D3DPTEXTURECAPS_POW2},
      {u"  D3DDEVCAPS2_STREAMOFFSET: %hs\n", caps.DevCaps2, D3DDEVCAPS2_STREAMOFFSET},
      {u"  D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES: %hs\n", caps.DevCaps2,
       D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES},
  };
  for (const FlagLine& line : flags) log.Print(line.format, Flag(line.bits, line.flag));
  struct FormatCheck {
    const char16_t* format;
    D3DFORMAT checked;
    DWORD usage;
  };
  // For textures, a usage of render target asks whether the format can be drawn to, and the query
  // usages ask whether it can be filtered or blended into. The checks assume a 32-bit display
  // format, whatever the desktop uses.
  const FormatCheck checks[] = {
      {u"  supports r32f rt: %hs\n", D3DFMT_R32F, D3DUSAGE_RENDERTARGET},
      {u"  supports r32f filtering: %hs\n", D3DFMT_R32F, D3DUSAGE_QUERY_FILTER},
      {u"  supports r32f blending: %hs\n", D3DFMT_R32F, D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING},
      {u"  supports g16r16f rt: %hs\n", D3DFMT_G16R16F, D3DUSAGE_RENDERTARGET},
      {u"  supports g16r16f filtering: %hs\n", D3DFMT_G16R16F, D3DUSAGE_QUERY_FILTER},
      {u"  supports g16r16f blending: %hs\n", D3DFMT_G16R16F,
       D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING},
  };
  for (const FormatCheck& check : checks) {
    const HRESULT hr =
        m_direct3d->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, D3DFMT_X8R8G8B8,
                                      check.usage, D3DRTYPE_TEXTURE, check.checked);
    log.Print(check.format, SUCCEEDED(hr) ? "1" : "0");
  }
}

// The display options are the shell's: it registers them once this has made the device
// (see DeferSceneDevice).
int16_t OrinGraphicsImpl::Initialise(int resolution, int16_t iconId) {
  // Made here, before the loading worker exists: the worker loads bitmaps too.
  BitmapCache::GetInstance();
  // The order is fixed: the device is created on the window and from the Direct3D object, and the
  // sprite batcher and the line need the device. The first failing step's code is returned and the
  // later steps do not run.
  int16_t result = CreateAppWindow(iconId);
  if (result != 0) return result;
  result = CreateDirect3D();
  if (result != 0) return result;
  result = CreateDevice();
  if (result != 0) {
    // The first attempt failed, so the requested resolution is recorded with the platform object
    // and the device is tried once more. CreateDevice fills its parameters from the platform's
    // size anew, so a changed size takes effect in the second try.
    Platform()->RecordResolution(resolution);
    result = CreateDevice();
    if (result != 0) {
      ShowMessage(u"[ERROR_UNSUPPORTED_HARDWARE0]", u"[ERROR_UNSUPPORTED_HARDWARE1]");
      return result;
    }
  }
  if (!xGetSpriteBatcher()->CreateDeviceObjects()) return kSpriteFailed;
  if (FAILED(D3DXCreateLine(m_device, &m_line)) || !m_line) {
    m_line = nullptr;
    return kLineFailed;
  }
  // Set only when every device object above exists; this flag is what makes the destructor call
  // Shutdown.
  m_initialised = true;
  // The post-process test reads the video memory, which only the device layer knows.
  cSystemInfo::SetVideoMemoryQuery([] { return uint64_t(plat::d3d9::VideoMemoryBytes()); });
  // When deferred, the caller has to run CreateSceneDevice itself later. Until then slot 0 may be
  // empty and RenderFrame skips the steps that go through it.
  if (!m_sceneDeviceDeferred) CreateSceneDevice();
  return 0;
}

void OrinGraphicsImpl::CreateSceneDevice() {
  // A device object of an earlier start-up goes first: its loss sweep would release the
  // new one's targets.
  zorn::get_device(0).reset();
  // A statement of its own after the emptying reset: with one reset(new ...) alone, the new object
  // would be built before the old one was destroyed.
  zorn::get_device(0).reset(new zorn::device());
  // The display options' restore may have changed the row before any device object could
  // tell the resources of it (a full-screen start on a row the display lacks takes the
  // display's own): the default camera takes the screen the frame is now drawn at.
  m_camera->create_device();
}

int16_t OrinGraphicsImpl::Shutdown() {
  // The device object goes first, the reverse of start-up: it holds the device's back
  // buffer, render targets and shadow depth-stencil surface, which would otherwise outlive
  // the device (and a later start-up would make its own over them).
  zorn::get_device(0).reset();
  // The line and the sprite batcher's objects belong to the device, so they go before it, and the
  // device goes before the Direct3D object that made it. The published pointers are then nulled so
  // that the zorn layer keeps none to released objects.
  ReleaseInterface(m_line);
  xGetSpriteBatcher()->ReleaseDeviceObjects();
  ReleaseInterface(m_device);
  ReleaseInterface(m_direct3d);
  zorn::set_d3d_device(nullptr);
  zorn::set_direct3d(nullptr);
  BitmapCache::GetInstance()->Clear();
  if (m_window) {
    // The window may already be gone, for instance closed by the user, so it is destroyed only if
    // the handle still names one. The ignore call comes first because it must be in force when the
    // destruction is reported.
    if (plat::IsWindow(m_window)) {
      xIgnoreNextWindowDestroy();
      plat::DestroyWindow(m_window);
    }
    m_window = nullptr;
  }
  m_classRegistered = false;
  m_initialised = false;
  return 0;
}

// --- Frame -------------------------------------------------------------------------

void OrinGraphicsImpl::RenderFrame() {
  // The flag turns away a nested call, which could come from a hook that handles messages while
  // the frame is being drawn. Each return below this point has to clear it, or no further frame
  // would be drawn.
  if (m_rendering || !m_device) return;
  m_rendering = true;
  Platform()->BeginFrame();
  bool failed = false;
  // Asks the device's state before any drawing. Resources are let go through OnDeviceLost for
  // every answer but D3D_OK, because Reset fails while default-pool resources are still held.
  const HRESULT level = m_device->TestCooperativeLevel();
  if (level != D3D_OK) {
    OnDeviceLost();
    // Still lost: a reset cannot succeed yet, so the frame is dropped and the next call asks
    // again. OnDeviceLost therefore runs once per frame for as long as this lasts, and what it
    // calls has to bear repetition.
    if (level == D3DERR_DEVICELOST) {
      m_rendering = false;
      return;
    }
    // The device is back and waits for a reset, which uses the parameters CreateDevice filled. If
    // the reset fails, OnDeviceReset is not run and the next frame starts over.
    if (level == D3DERR_DEVICENOTRESET) {
      if (FAILED(m_device->Reset(&zorn::present_parameters()))) {
        m_rendering = false;
        return;
      }
    } else {
      failed = true;
    }
    OnDeviceReset();
  }
  // Set in every frame, since a Reset returns the device's states to their defaults and the
  // drawing of the last frame may have changed them.
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

  // A reference to slot 0 itself, not a copy, so a device object made or removed during the frame
  // is seen by the later checks.
  boost::shared_ptr<zorn::abstract_device>& device = zorn::get_device(0);
  if (device) device->set_render_target(device->render_target(0));
  Clear();
  xGetSpriteBatcher()->BeginFrame();
  if (device) device->begin_scene();
  if (failed) {
    m_rendering = false;
    return;
  }
  // The sky box is drawn before the sprite batch opens, so it lies behind all 2D drawing.
  if (cSkyBox::GetInstance()->IsActive()) cSkyBox::GetInstance()->Render(m_camera);
  // The platform object's BeginSprites and EndSprites: the sprite batch around the 2D.
  xGetSpriteBatcher()->BeginBatch();
  // The hooks are fetched again for each step, so an application that uninstalls itself during one
  // call is not reached through a stale pointer in the next.
  if (ApplicationHooks* application = xGetApplicationHooks()) application->Draw(false);
  if (ApplicationHooks* application = xGetApplicationHooks()) application->DrawInterface();
  xGetSpriteBatcher()->EndBatch();
  // Drawn after the batch has ended and before the scene ends, so the outline lies over the game
  // and the interface. The colour is alpha, red, green, blue: a nearly opaque green.
  if (Platform()->IsSafeAreaShown()) {
    int16_t x, y, w, h;
    Platform()->GetSafeArea(&x, &y, &w, &h);
    DrawRect(x, y, w, h, 0xE600FF00, 2.0f);
  }
  if (device) device->end_scene();
  if (ApplicationHooks* application = xGetApplicationHooks()) application->OnSceneEnded();
  // Drawn short (the window asked to close meanwhile): neither shown nor shot.
  if (ApplicationHooks* application = xGetApplicationHooks();
      application && application->IsFrameCutShort()) {
    m_rendering = false;
    return;
  }
  // Taken before Present, because with the discard swap effect the back buffer's content is
  // undefined afterwards. The request is dropped whether or not a file could be written, so a full
  // folder does not cause a try in each frame; a frame cut short above leaves it for the next one.
  if (m_screenshotRequested) {
    SaveScreenshot();
    m_screenshotRequested = false;
  }
  if (device) device->set_render_target(device->render_target(0));
  // Done once per window, right before its first Present, so frames dropped or cut short earlier
  // leave the window hidden.
  if (!m_windowShown && m_window) {
    plat::ShowWindow(m_window, true);
    m_windowShown = true;
  }
  m_device->Present(nullptr, nullptr, nullptr, nullptr);
  m_rendering = false;
}

// Everything that holds device memory lets go here before RenderFrame tries Reset: fonts, sprites,
// the scene device's targets, cached bitmaps, the line and the application's own resources. The
// managed resources are evicted last, after their users have been told.
void OrinGraphicsImpl::OnDeviceLost() {
  xGetFontSystem()->OnLostDevice();
  xGetSpriteBatcher()->OnLostDevice();
  if (boost::shared_ptr<zorn::abstract_device>& device = zorn::get_device(0))
    device->on_device_lost();
  BitmapCache::GetInstance()->Clear();
  if (m_line) m_line->OnLostDevice();
  if (ApplicationHooks* application = xGetApplicationHooks()) application->OnDeviceLost();
  if (m_device) m_device->EvictManagedResources();
}

// The counterpart of OnDeviceLost, run once the device can be used again. The bitmap cache has no
// step here because it was emptied, not suspended. The application is told before the scene
// device, so its handler cannot count on the scene device being restored.
void OrinGraphicsImpl::OnDeviceReset() {
  xGetFontSystem()->OnResetDevice();
  xGetSpriteBatcher()->OnResetDevice();
  if (m_line) m_line->OnResetDevice();
  if (ApplicationHooks* application = xGetApplicationHooks()) application->OnDeviceReset();
  if (boost::shared_ptr<zorn::abstract_device>& device = zorn::get_device(0))
    device->on_device_reset();
}

// Calls come in pairs inside a frame: true turns drawing to the shadow target, false turns it
// back. Without a scene device both do nothing.
void OrinGraphicsImpl::SetShadowPass(bool on) {
  boost::shared_ptr<zorn::abstract_device>& device = zorn::get_device(0);
  if (!device || !m_device) return;
  // Sprites wait in the batch for the target that was current when they were queued:
  // those queued for the frame are drawn before the shadow target replaces it, those
  // queued from the light before the frame's target comes back.
  xGetSpriteBatcher()->Flush();
  // The scene is closed around the change of targets and opened again at the end, so the caller
  // finds an open scene before and after the call.
  device->end_scene();
  if (on) {
    // GetDepthStencilSurface adds a reference, which is held until the pass ends. Releasing first
    // keeps a second call with true from leaking the earlier surface.
    ReleaseInterface(m_savedDepthStencil);
    m_device->GetDepthStencilSurface(&m_savedDepthStencil);
    device->set_render_target(device->render_target(2));
    m_device->SetDepthStencilSurface(zorn::get_shadow_depthstencil());
    // White is the farthest value of a depth kept as colour, matching the 1.0 the depth buffer is
    // cleared to: where nothing is drawn, the target reads as far away.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
  } else {
    device->set_render_target(device->render_target(0));
    m_device->SetDepthStencilSurface(m_savedDepthStencil);
    // Depth only: the colour drawn earlier in the frame stays.
    m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    ReleaseInterface(m_savedDepthStencil);
  }
  device->begin_scene();
}

// Meaningful only between a lock and UnlockBackBuffer, as it reads the surface held by the lock.
// With none held it answers the 32-bit format.
D3DFORMAT OrinGraphicsImpl::BackBufferFormat() const {
  if (!m_lockedBackBuffer) return D3DFMT_X8R8G8B8;
  D3DSURFACE_DESC desc{};
  m_lockedBackBuffer->GetDesc(&desc);
  return desc.Format;
}

bool OrinGraphicsImpl::SaveScreenshot() {
  // In the user's "Screenshots" folder, beside the saves and the logs: a run in the data
  // folder leaves it as it was.
  const std::string folder = xGetUserDirectory(cString(u"Screenshots")).ToUTF8() + "/";
  std::string name;
  bool found = false;
  // Takes the lowest free number by trying to open each name for reading, so a deleted file's
  // number is used again. When Screen001 to Screen999 all exist, nothing is written.
  for (int n = 1; n <= 999 && !found; ++n) {
    char file[16];
    std::snprintf(file, sizeof(file), "Screen%03d.bmp", n);
    name = folder + file;
    if (std::FILE* existing = std::fopen(name.c_str(), "rb")) {
      std::fclose(existing);
    } else {
      found = true;
    }
  }
  if (!found) return false;
  const int w = Platform()->GetWidth();
  const int h = Platform()->GetHeight();
  if (w <= 0 || h <= 0) return false;
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  // BMP rows are padded to a multiple of 4 bytes. A width of 1366 needs 4098 bytes, and (4098 + 3)
  // & ~3 gives 4100; at a height of 768 the pixels then take 3148800 bytes.
  const uint32_t rowSize = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t dataSize = rowSize * static_cast<uint32_t>(h);
  std::vector<uint8_t> header;
  header.reserve(54);
  header.push_back('B');
  header.push_back('M');
  // The pixels start at byte 54: 14 bytes of file header and 40 of information header. The fields
  // are appended one by one instead of written as a structure, so no compiler padding can slip in.
  PutU32(header, 54 + dataSize);
  PutU16(header, 0);
  PutU16(header, 0);
  PutU32(header, 54);
  PutU32(header, 40);
  PutU32(header, static_cast<uint32_t>(w));
  // A positive height declares the rows stored from the bottom up, which is why the loop below
  // runs from h - 1 down to 0.
  PutU32(header, static_cast<uint32_t>(h));
  PutU16(header, 1);
  PutU16(header, 24);
  PutU32(header, 0);
  PutU32(header, dataSize);
  PutU32(header, 4724);
  PutU32(header, 4724);
  PutU32(header, 0);
  PutU32(header, 0);
  std::fwrite(header.data(), 1, header.size(), file);

  int pitch = 0;
  // Read only: a lock that may write hands the pixels back to the device at the unlock,
  // which takes the back buffer out of the window for good.
  const RECT whole{0, 0, w, h};
  const uint8_t* bits =
      static_cast<const uint8_t*>(LockBackBufferArea(&whole, D3DLOCK_READONLY, &pitch));
  if (bits) {
    const D3DFORMAT format = BackBufferFormat();
    const int bytes = BytesPerPixel(format);
    // Rows narrower than the image (a surface smaller than the platform's size) are
    // not read past their end.
    const int readable = pitch >= bytes ? std::min(w, pitch / bytes) : 0;
    // One row buffer serves the whole image. It is zeroed for each row, so the padding and any
    // columns beyond the readable ones come out black.
    std::vector<uint8_t> row(rowSize, 0);
    for (int y = h - 1; y >= 0; --y) {
      std::fill(row.begin(), row.end(), 0);
      const uint8_t* source = bits + static_cast<size_t>(y) * static_cast<size_t>(pitch);
      for (int x = 0; x < readable; ++x)
        ReadPixel(source + x * bytes, format, &row[static_cast<size_t>(x) * 3]);
      std::fwrite(row.data(), 1, row.size(), file);
    }
    UnlockBackBuffer();
  }
  std::fclose(file);
  return true;
}

void* OrinGraphicsImpl::LockBackBuffer(int* pitch) { return LockBackBufferArea(nullptr, 0, pitch); }

void* OrinGraphicsImpl::LockBackBufferRect(int x, int y, int width, int height, int* pitch) {
  // A RECT's right and bottom are exclusive: x = 10 with a width of 20 gives 10 to 30 and locks
  // columns 10 to 29.
  const RECT rect{x, y, x + width, y + height};
  return LockBackBufferArea(&rect, 0, pitch);
}

// Keeps the surface in m_lockedBackBuffer so that UnlockBackBuffer can find it; there is room for
// one lock at a time, so each lock should be ended before the next. On failure it returns null,
// holds no surface and leaves *pitch untouched, so callers must test the pointer before using the
// pitch.
void* OrinGraphicsImpl::LockBackBufferArea(const RECT* rect, DWORD flags, int* pitch) {
  if (!m_device) return nullptr;
  ReleaseInterface(m_lockedBackBuffer);
  if (FAILED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_lockedBackBuffer))) {
    m_lockedBackBuffer = nullptr;
    return nullptr;
  }
  D3DLOCKED_RECT locked{};
  if (FAILED(m_lockedBackBuffer->LockRect(&locked, rect, flags))) {
    ReleaseInterface(m_lockedBackBuffer);
    return nullptr;
  }
  *pitch = locked.Pitch;
  return locked.pBits;
}

// May be called without a lock, as after a failed one. The unlock comes before the release, which
// gives up the surface the lock was made on.
void OrinGraphicsImpl::UnlockBackBuffer() {
  if (!m_lockedBackBuffer) return;
  m_lockedBackBuffer->UnlockRect();
  ReleaseInterface(m_lockedBackBuffer);
}

void OrinGraphicsImpl::Clear() {
  if (m_device) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kClearColour,
                    1.0f, 0);
  }
}

// The list holds four values per rectangle: x, y, width and height. Direct3D wants corners
// instead, so 10, 20, 30, 40 becomes 10, 20, 40, 60.
void OrinGraphicsImpl::ClearRects(int count, const int16_t* rects) {
  D3DRECT myRects[16];
  ASSERT(count < static_cast<int>(sizeof(myRects) / sizeof(myRects[0])),
         "numRects < sizeof(myRects)/sizeof(myRects[0])");
  if (count < 1 || !m_device || !rects) return;
  // At most 15: a longer list is cut.
  if (count > 15) count = 15;
  for (int i = 0; i < count; ++i) {
    const int16_t* r = rects + 4 * i;
    myRects[i] = D3DRECT{r[0], r[1], r[0] + r[2], r[1] + r[3]};
  }
  m_device->Clear(static_cast<DWORD>(count), myRects,
                  D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kClearColour, 1.0f, 0);
}

void OrinGraphicsImpl::DrawVisibleLine(int x1, int y1, int x2, int y2, uint32_t colour,
                                       float width) {
  if (!m_line) return;
  // Sprites queued before the line lie under it.
  xGetSpriteBatcher()->Flush();
  // The scale from virtual to real pixels, taken per axis. With 1920 real over 1280 virtual
  // columns it is 1.5, so x = 100 lands on 150. The line's width uses the horizontal scale alone,
  // so a width of 2 becomes 3.
  const float sx = static_cast<float>(Platform()->GetWidth()) /
                   static_cast<float>(Platform()->GetVirtualWidth());
  const float sy = static_cast<float>(Platform()->GetHeight()) /
                   static_cast<float>(Platform()->GetVirtualHeight());
  const D3DXVECTOR2 points[2] = {{x1 * sx, y1 * sy}, {x2 * sx, y2 * sy}};
  m_line->SetAntialias(TRUE);
  m_line->SetWidth(width * sx);
  m_line->Draw(points, 2, colour);
}

// Draws one connected strip through the points. The count is in points, each an x, y pair, so the
// array holds twice as many values. Beyond 256 points, the size of the local list, the rest is
// cut.
void OrinGraphicsImpl::DrawLines(const int16_t* points, int count, uint32_t colour, float width) {
  if (!m_line || !points || count < 1) return;
  xGetSpriteBatcher()->Flush();
  ASSERT(count <= 256, "count <= 256");
  if (count > 256) count = 256;
  const float sx = static_cast<float>(Platform()->GetWidth()) /
                   static_cast<float>(Platform()->GetVirtualWidth());
  const float sy = static_cast<float>(Platform()->GetHeight()) /
                   static_cast<float>(Platform()->GetVirtualHeight());
  D3DXVECTOR2 list[256];
  for (int i = 0; i < count; ++i) list[i] = D3DXVECTOR2{points[2 * i] * sx, points[2 * i + 1] * sy};
  m_line->SetAntialias(TRUE);
  m_line->SetWidth(width * sx);
  m_line->Draw(list, static_cast<DWORD>(count), colour);
}

void OrinGraphicsImpl::DrawRect(int x, int y, int width, int height, uint32_t colour,
                                float lineWidth) {
  // The last column and row inside the rectangle: x = 10 with a width of 100 ends at 109, so the
  // outline stays within the given size.
  const int r = x + width - 1;
  const int b = y + height - 1;
  DrawVisibleLine(x, y, r, y, colour, lineWidth);
  DrawVisibleLine(x, y, x, b, colour, lineWidth);
  DrawVisibleLine(r, y, r, b, colour, lineWidth);
  DrawVisibleLine(x, b, r, b, colour, lineWidth);
}

// Returns a small code, not a number of bits. The value 2 stands both for a format not listed here
// and for a missing device or a failed query, so callers cannot tell these apart.
int OrinGraphicsImpl::GetDesktopDepth() const {
  D3DDISPLAYMODE mode{};
  if (!m_device || FAILED(m_device->GetDisplayMode(0, &mode))) return 2;
  switch (mode.Format) {
    case D3DFMT_X1R5G5B5:
      return 0;
    case D3DFMT_R5G6B5:
      return 1;
    case D3DFMT_X8R8G8B8:
      return 3;
    default:
      return 2;
  }
}
