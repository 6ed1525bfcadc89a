// The device's object model, state and lost-device rules, on the null backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "compat/d3d9/D3D9.h"
#include "tests/compat/CountedRef.h"
#include "tests/compat/d3d9/NullDeviceFixture.h"

namespace {

using testing_compat::CountedRef;

// Exercises a Direct3D 9 device and the factory that makes it through three kinds of evidence:
// returned result codes, reference counts from Release or ReferenceCount, and the backend's list
// of calls as text. The tests on the fixture get a fresh 640 x 480 device each, and their local
// CountedRefs let go of what they made before TearDown expects the device's own count to reach 0.
// The tests without the fixture work on the factory and free functions, so one that switches the
// global backend has to switch it back. Several tests depend on the order of releases, unbinds and
// resets, because a held object changes the next answer.
class NullDeviceTest : public testing_d3d9::NullDeviceFixture {
 protected:
  // Compares whole strings, so a caller must spell the name and arguments exactly as the backend
  // formats them. A match shows that the call was made at some time, not when or how often.
  bool Recorded(const std::string& call) {
    std::vector<std::string> calls = plat::d3d9::RecordedCalls(m_device.get());
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

// The Direct3D 9 header's D3D_SDK_VERSION is 32, so 31 stands for a caller built against another
// header.
TEST(Direct3DTest, UnknownSdkVersionGivesNoObject) { EXPECT_EQ(Direct3DCreate9(31), nullptr); }

// There is no fixture here, so the test selects the null backend itself and puts back both the
// adapter setup and the OpenGL backend at its end. The setup is global and would otherwise reach
// later tests.
TEST(Direct3DTest, NullAdapterReportsTheConfiguredAdaptersAndModes) {
  plat::d3d9::SetBackend(plat::d3d9::Backend::Null);
  plat::d3d9::NullAdapterSetup setup;
  setup.descriptions = {"Plain adapter", "NVIDIA PerfHUD"};
  // The desktop mode is deliberately absent from the mode list: reading back a width of 1600 shows
  // that the current display mode does not come from that list.
  setup.desktopMode = D3DDISPLAYMODE{1600, 900, 60, D3DFMT_X8R8G8B8};
  setup.modes = {{1280, 720, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8}};
  plat::d3d9::SetNullAdapterSetup(setup);
  CountedRef<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
  ASSERT_TRUE(d3d);
  // Each description makes one adapter, so the two strings give a count of 2 and index 1 names the
  // second.
  EXPECT_EQ(d3d->GetAdapterCount(), 2u);
  D3DADAPTER_IDENTIFIER9 identifier{};
  ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &identifier), D3D_OK);
  EXPECT_NE(std::strstr(identifier.Description, "PerfHUD"), nullptr);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1600u);
  // Modes are counted per format. Both configured modes are X8R8G8B8, which gives 2 for that
  // format and 0 for R5G6B5.
  ASSERT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
  // Mode indices start at 0 within the format: 1 is the last of the two, 1920 x 1080, and 2 equals
  // the count and is refused.
  ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
  EXPECT_EQ(mode.Height, 1080u);
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);

  D3DCAPS9 caps{};
  // Asking for the reference device rather than the HAL one shows that the caps carry the device
  // type of the request.
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
  EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
  EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
  EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  // Both formats are asked about with each usage separately, six queries in all, so a failure
  // concerns one ability: being a target, being filtered, or being blended into.
  for (D3DFORMAT format : {D3DFMT_R32F, D3DFMT_G16R16F}) {
    for (DWORD usage :
         {D3DUSAGE_RENDERTARGET, D3DUSAGE_QUERY_FILTER, D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING}) {
      EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE,
                                       format),
                D3D_OK);
    }
  }
  // The same question for a block-compressed format has to fail, which shows that the check looks
  // at the format and does not accept everything.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                   D3DRTYPE_TEXTURE, D3DFMT_DXT1),
            D3DERR_NOTAVAILABLE);

  // Only the failure flag changes. A new Direct3D object is then made from the changed setup, as
  // the first was made after its own setup was in place.
  setup.failDeviceCreation = true;
  plat::d3d9::SetNullAdapterSetup(setup);
  CountedRef<IDirect3D9> failing(Direct3DCreate9(D3D_SDK_VERSION));
  ASSERT_TRUE(failing);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 64;
  pp.BackBufferHeight = 64;
  CountedRef<IDirect3DDevice9> device;
  // Any failure code will do, but the output pointer must stay null so that a caller never holds
  // half a device.
  EXPECT_TRUE(FAILED(failing->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, device.out())));
  EXPECT_EQ(device.get(), nullptr);
  plat::d3d9::SetNullAdapterSetup(plat::d3d9::DefaultNullAdapterSetup());
  plat::d3d9::SetBackend(plat::d3d9::Backend::OpenGL);
}

TEST(Direct3DTest, VideoMemoryIsEnoughForPostProcessing) {
  // 64ull << 20 is 67,108,864 bytes, or 64 MiB; the test sets a lower bound, not an exact size.
  EXPECT_GE(plat::d3d9::VideoMemoryBytes(), 64ull << 20);
}

// HRESULT is a signed 32-bit type, so the codes are cast to unsigned before they are compared with
// hexadecimal literals. The top bit marks failure: D3DERR_DEVICELOST, 0x88760868, has it set,
// while D3DOK_NOAUTOGEN, 0x0876086F, does not and passes SUCCEEDED.
TEST(Direct3DTest, ResultNamesFollowTheHeaderNames) {
  EXPECT_STREQ(plat::d3d9::ResultName(D3DERR_DEVICELOST), "D3DERR_DEVICELOST");
  EXPECT_EQ(unsigned(D3DERR_DEVICELOST), 0x88760868u);
  EXPECT_EQ(unsigned(D3DERR_INVALIDCALL), 0x8876086Cu);
  EXPECT_EQ(unsigned(D3DOK_NOAUTOGEN), 0x0876086Fu);
  EXPECT_EQ(unsigned(D3DERR_OUTOFVIDEOMEMORY), 0x8876017Cu);
  EXPECT_EQ(unsigned(D3DXERR_DUPLICATENAMEDFRAGMENT), 0x88760B5Bu);
  EXPECT_STREQ(plat::d3d9::ResultName(D3DXERR_INVALIDDATA), "D3DXERR_INVALIDDATA");
  // An unknown code gives a null pointer rather than an empty string, so callers have to check
  // before they print the name.
  EXPECT_EQ(plat::d3d9::ResultName(HRESULT(0x12345678)), nullptr);
}

TEST_F(NullDeviceTest, StatesStartAtTheDirect3DDefaultsAndReadBack) {
  DWORD value = 0;
  // These values are read before the test sets any state, so they come from device creation alone.
  // The state number in the failure message tells which row was wrong.
  struct Default {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } defaults[] = {{D3DRS_ZENABLE, D3DZB_TRUE},      {D3DRS_CULLMODE, D3DCULL_CCW},
                  {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},  {D3DRS_SRCBLEND, D3DBLEND_ONE},
                  {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_COLORWRITEENABLE, 15},
                  {D3DRS_STENCILMASK, 0xFFFFFFFFu}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
                  {D3DRS_LIGHTING, TRUE},           {D3DRS_ALPHABLENDENABLE, FALSE}};
  for (const Default& d : defaults) {
    ASSERT_EQ(m_device->GetRenderState(d.state, &value), D3D_OK);
    EXPECT_EQ(value, d.value) << "state " << d.state;
  }
  ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAREF, 127), D3D_OK);
  m_device->GetRenderState(D3DRS_ALPHAREF, &value);
  EXPECT_EQ(value, 127u);
  // Stage 0 starts by modulating and stage 1 starts disabled, so a new device applies one texture
  // stage until the caller enables more.
  m_device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
  EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
  m_device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
  EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
  EXPECT_EQ(m_device->SetSamplerState(8, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
  // Recorded calls hold numbers, not names: D3DRS_ALPHAREF is 24 in the Direct3D header, followed
  // by the value set above.
  EXPECT_TRUE(Recorded("SetRenderState(24,127)"));
}

TEST_F(NullDeviceTest, BackBufferSurfaceDescribesThePresentationParameters) {
  CountedRef<IDirect3DSurface9> back;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 640u);
  EXPECT_EQ(desc.Height, 480u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  CountedRef<IDirect3DSurface9> current;
  ASSERT_EQ(m_device->GetRenderTarget(0, current.out()), D3D_OK);
  // The back buffer is render target 0 from the start, and both getters return the same object,
  // not a new wrapper for each call.
  EXPECT_EQ(current.get(), back.get());
  // The two references are those held by back and current. The device's own hold on its back
  // buffer is not part of this count.
  EXPECT_EQ(plat::d3d9::ReferenceCount(back.get()), 2u);
  current.reset();
  back.reset();
  CountedRef<IDirect3DSurface9> depth;
  ASSERT_EQ(m_device->GetDepthStencilSurface(depth.out()), D3D_OK);
  depth->GetDesc(&desc);
  // The fixture's parameters ask for an automatic depth-stencil surface, which is why one is bound
  // without the test creating it.
  EXPECT_EQ(desc.Format, D3DFMT_D24S8);
  D3DLOCKED_RECT locked{};
  // D24S8 is not one of Direct3D's lockable depth formats, so its contents can't be mapped.
  EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
}

TEST_F(NullDeviceTest, LevelSurfacesCountForTheirTexture) {
  CountedRef<IDirect3DTexture9> texture;
  // Asking for 0 levels requests the full chain. The width goes 64, 32, 16, 8, 4, 2, 1, and the
  // height stays at 1 once it gets there, hence seven levels with index 6 the last.
  ASSERT_EQ(m_device->CreateTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.out(),
                                    nullptr),
            D3D_OK);
  EXPECT_EQ(texture->GetLevelCount(), 7u);  // 64x32 down to 1x1
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(texture->GetLevelDesc(6, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 1u);
  EXPECT_EQ(desc.Height, 1u);
  CountedRef<IDirect3DSurface9> level;
  ASSERT_EQ(texture->GetSurfaceLevel(0, level.out()), D3D_OK);
  // A level surface adds its reference to the texture's count: one for the caller's texture and
  // one for level.
  EXPECT_EQ(plat::d3d9::ReferenceCount(texture.get()), 2u);
  // detach gives up the pointer without releasing it, so the explicit Release is the only one and
  // its result can be checked. The 1 left belongs to the surface.
  EXPECT_EQ(texture.detach()->Release(), 1u);
  // The surface keeps the texture alive.
  level->GetDesc(&desc);
  // desc last held the 1 x 1 level, so 64 can only come from the query just made through the
  // surface.
  EXPECT_EQ(desc.Width, 64u);
  // The surface's release takes the shared count to 0, which ends the texture along with it.
  EXPECT_EQ(level.detach()->Release(), 0u);
}

TEST_F(NullDeviceTest, BoundLevelSurfaceKeepsItsTextureUntilTheDeviceLetsItGo) {
  CountedRef<IDirect3DTexture9> texture;
  ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT,
                                    texture.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DSurface9> level;
  ASSERT_EQ(texture->GetSurfaceLevel(0, level.out()), D3D_OK);
  CountedRef<IDirect3DSurface9> back;
  // The original target is kept so that it can be bound again later; render target 0 does not
  // accept null.
  ASSERT_EQ(m_device->GetRenderTarget(0, back.out()), D3D_OK);
  ASSERT_EQ(m_device->SetRenderTarget(0, level.get()), D3D_OK);
  // The count returned is the texture's: 1 remains for the caller's own texture reference. The
  // device's binding does not show in it, so the next release answers 0 although the pair is still
  // in use.
  EXPECT_EQ(level.detach()->Release(), 1u);
  EXPECT_EQ(texture.detach()->Release(), 0u);
  // Still bound: the surface and its texture live on until the binding changes.
  D3DSURFACE_DESC desc{};
  CountedRef<IDirect3DSurface9> bound;
  ASSERT_EQ(m_device->GetRenderTarget(0, bound.out()), D3D_OK);
  ASSERT_EQ(bound->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 16u);
  // The three steps from here belong together: drop the caller's reference, bind the back buffer
  // so the device lets go of the texture, then drop the back buffer reference. A default-pool
  // object still held would make the Reset fail.
  bound.reset();
  ASSERT_EQ(m_device->SetRenderTarget(0, back.get()), D3D_OK);
  back.reset();
  // Nothing of the default pool is held any more.
  EXPECT_EQ(m_device->Reset(&m_pp), D3D_OK);
}

TEST_F(NullDeviceTest, CreationRefusesInvalidRequests) {
  CountedRef<IDirect3DTexture9> texture;
  // One thing is wrong in each row, in order: no width, an unknown format, a render target in the
  // managed pool, a dynamic texture in the managed pool, 6 levels where 16 x 16 has only 5 (16, 8,
  // 4, 2, 1), a depth format without depth usage, and a width past the limit.
  struct Case {
    UINT width, height, levels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
  } refused[] = {
      {0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
      {16, 16, 1, 0, D3DFORMAT(12345), D3DPOOL_MANAGED},
      {16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
      {16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
      {16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
      {16, 16, 1, 0, D3DFMT_D24S8, D3DPOOL_DEFAULT},
      {100000, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(m_device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool,
                                      texture.out(), nullptr),
              D3DERR_INVALIDCALL)
        << c.width << "x" << c.height << " format " << c.format;
    // A refused creation leaves the output null, so a caller can't mistake an old pointer for a
    // new texture.
    EXPECT_EQ(texture.get(), nullptr);
  }
  CountedRef<IDirect3DVertexBuffer9> buffer;
  // A buffer of length 0 is refused at creation, not at its first lock.
  EXPECT_EQ(m_device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, buffer.out(), nullptr),
            D3DERR_INVALIDCALL);
  // The element is an ordinary float4 position apart from its stream number, 9, which is what gets
  // the declaration refused.
  const D3DVERTEXELEMENT9 badStream[] = {{9, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                         D3DDECL_END()};
  CountedRef<IDirect3DVertexDeclaration9> declaration;
  EXPECT_EQ(m_device->CreateVertexDeclaration(badStream, declaration.out()), D3DERR_INVALIDCALL);
}

TEST_F(NullDeviceTest, VertexBufferLocksAreRecordedWithTheirFlagsAndBounded) {
  CountedRef<IDirect3DVertexBuffer9> buffer;
  ASSERT_EQ(m_device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer.out(),
                                         nullptr),
            D3D_OK);
  void* data = nullptr;
  // Bytes 16 to 47 of the 96 are locked. The record shows offset, size and flags, and
  // D3DLOCK_DISCARD appears there as 0x2000.
  ASSERT_EQ(buffer->Lock(16, 32, &data, D3DLOCK_DISCARD), D3D_OK);
  EXPECT_EQ(buffer->Unlock(), D3D_OK);
  // The lock was already closed, so a second unlock has nothing to match and is refused.
  EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
  EXPECT_TRUE(Recorded("Lock(16,32,0x2000)"));
  // 80 + 32 is 112, past the 96 bytes, although the offset alone lies inside the buffer.
  EXPECT_EQ(buffer->Lock(80, 32, &data, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);  // size 0: the whole buffer
  buffer->Unlock();
}

TEST_F(NullDeviceTest, DrawsMustStayInsideTheirVertexBuffers) {
  // The post-process quad: two float2 elements in stream 0, 16 bytes a vertex, 6 vertices.
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 8, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END()};
  CountedRef<IDirect3DVertexDeclaration9> declaration;
  ASSERT_EQ(m_device->CreateVertexDeclaration(elements, declaration.out()), D3D_OK);
  UINT count = 0;
  // A null array asks only for the size. The count includes the end marker: two elements and
  // D3DDECL_END make 3.
  ASSERT_EQ(declaration->GetDeclaration(nullptr, &count), D3D_OK);
  EXPECT_EQ(count, 3u);
  D3DVERTEXELEMENT9 copy[3] = {};
  // On input the count is the room in the array. Room for 2 is too little for 3 entries, so the
  // call is refused rather than cut short.
  count = 2;
  EXPECT_EQ(declaration->GetDeclaration(copy, &count), D3DERR_INVALIDCALL);
  count = 3;
  ASSERT_EQ(declaration->GetDeclaration(copy, &count), D3D_OK);
  EXPECT_EQ(copy[1].Offset, 8u);
  EXPECT_EQ(copy[1].Usage, D3DDECLUSAGE_TEXCOORD);
  // The end marker is copied too; its stream number 0xFF tells a reader where the elements stop.
  EXPECT_EQ(copy[2].Stream, 0xFFu);
  CountedRef<IDirect3DVertexBuffer9> quad;
  ASSERT_EQ(
      m_device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, quad.out(), nullptr),
      D3D_OK);
  m_device->SetVertexDeclaration(declaration.get());
  m_device->SetStreamSource(0, quad.get(), 0, 16);
  // Two triangles need 6 vertices, and 6 x 16 is exactly the buffer's 96 bytes. Starting at vertex
  // 1 would need vertices 1 to 6, ending at byte 112, so the next draw is refused.
  EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
  // D3DPT_TRIANGLELIST is recorded by its number, 4, then the start vertex and the primitive
  // count.
  EXPECT_TRUE(Recorded("DrawPrimitive(4,0,2)"));
  m_device->SetStreamSource(0, nullptr, 0, 0);
  m_device->SetVertexDeclaration(nullptr);
  // Neither a declaration nor a vertex format: nothing to draw with.
  EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
}

TEST_F(NullDeviceTest, ScenesDoNotNestAndTargetsFollowTheRules) {
  EXPECT_EQ(m_device->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->BeginScene(), D3D_OK);
  EXPECT_EQ(m_device->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->EndScene(), D3D_OK);

  // Render target 0 can not be emptied, and only render-target surfaces take its place.
  EXPECT_EQ(m_device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  // This texture has neither render-target nor depth-stencil usage, so its surface serves to test
  // both bindings.
  CountedRef<IDirect3DTexture9> plain;
  ASSERT_EQ(
      m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, plain.out(), nullptr),
      D3D_OK);
  CountedRef<IDirect3DSurface9> plainSurface;
  ASSERT_EQ(plain->GetSurfaceLevel(0, plainSurface.out()), D3D_OK);
  EXPECT_EQ(m_device->SetRenderTarget(0, plainSurface.get()), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->SetDepthStencilSurface(plainSurface.get()), D3DERR_INVALIDCALL);
  plainSurface.reset();
  plain.reset();

  // Without a depth-stencil surface only the colour can be cleared.
  CountedRef<IDirect3DSurface9> shadowDepth;
  ASSERT_EQ(m_device->CreateDepthStencilSurface(1024, 1024, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                FALSE, shadowDepth.out(), nullptr),
            D3D_OK);
  // This unbinds the automatic depth surface made with the device; the getter then answers
  // D3DERR_NOTFOUND instead of success with a null pointer.
  ASSERT_EQ(m_device->SetDepthStencilSurface(nullptr), D3D_OK);
  CountedRef<IDirect3DSurface9> none;
  EXPECT_EQ(m_device->GetDepthStencilSurface(none.out()), D3DERR_NOTFOUND);
  // Naming a missing depth buffer fails the whole call; it is not reduced to the colour part.
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  // A count of 3 with no rectangle array is a contradiction and is refused.
  EXPECT_EQ(m_device->Clear(3, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  // At 1024 x 1024 this surface differs in size from the 640 x 480 target and is still accepted.
  ASSERT_EQ(m_device->SetDepthStencilSurface(shadowDepth.get()), D3D_OK);
}

TEST_F(NullDeviceTest, LostDeviceAnswersAsWindowsDoesUntilReset) {
  // The 1 here gives one D3DERR_DEVICELOST from TestCooperativeLevel before it turns to
  // D3DERR_DEVICENOTRESET. The Present and the early Reset do not use it up, so the order of the
  // two checks below matters.
  ASSERT_EQ(plat::d3d9::LoseDevice(m_device.get(), 1), D3D_OK);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(m_device->Reset(&m_pp), D3DERR_DEVICELOST);  // still lost: no reset yet
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Drawing calls succeed and do nothing meanwhile.
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  EXPECT_EQ(m_device->BeginScene(), D3D_OK);
  EXPECT_EQ(m_device->EndScene(), D3D_OK);

  // Set while the device is lost and away from the default, so that the value read after the reset
  // shows whether the states were restored.
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // A size other than the fixture's shows that the reset takes its new parameters: the back buffer
  // is 800 wide afterwards.
  D3DPRESENT_PARAMETERS bigger = Parameters(800, 600);
  ASSERT_EQ(m_device->Reset(&bigger), D3D_OK);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  DWORD cull = 0;
  m_device->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, DWORD(D3DCULL_CCW));  // a reset restores the default states
  CountedRef<IDirect3DSurface9> back;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 800u);
}

TEST_F(NullDeviceTest, ResetWaitsForEveryHeldDefaultPoolResource) {
  CountedRef<IDirect3DTexture9> target;
  ASSERT_EQ(m_device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT,
                                    target.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DSurface9> depth;
  ASSERT_EQ(m_device->CreateDepthStencilSurface(64, 64, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                depth.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DVertexBuffer9> dynamic;
  ASSERT_EQ(m_device->CreateVertexBuffer(1024, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x252,
                                         D3DPOOL_DEFAULT, dynamic.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DVertexBuffer9> managed;
  ASSERT_EQ(m_device->CreateVertexBuffer(1024, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                         managed.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DSurface9> level;
  // The surface keeps the texture alive after target is reset, so the first blocker is a level
  // held with no direct texture reference.
  ASSERT_EQ(target->GetSurfaceLevel(0, level.out()), D3D_OK);
  target.reset();
  m_device->SetTexture(0, nullptr);

  // Each held one blocks the reset; the managed buffer does not.
  EXPECT_EQ(m_device->Reset(&m_pp), D3DERR_INVALIDCALL);
  // The default-pool holders go one at a time, with a reset tried after each: the level, the depth
  // surface, then the dynamic buffer. Releasing them together would not show that each one blocks
  // by itself.
  level.reset();
  EXPECT_EQ(m_device->Reset(&m_pp), D3DERR_INVALIDCALL);
  depth.reset();
  EXPECT_EQ(m_device->Reset(&m_pp), D3DERR_INVALIDCALL);
  // A refused reset has an effect of its own: the device was working before, and now reports that
  // it needs a reset until one succeeds.
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  dynamic.reset();
  EXPECT_EQ(m_device->Reset(&m_pp), D3D_OK);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
}

TEST_F(NullDeviceTest, BoundResourcesStayAliveUntilUnbound) {
  CountedRef<IDirect3DTexture9> texture;
  ASSERT_EQ(
      m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.out(), nullptr),
      D3D_OK);
  m_device->SetTexture(3, texture.get());
  EXPECT_EQ(texture.detach()->Release(), 0u);  // no caller holds it; the device still does
  EXPECT_EQ(m_device->SetTexture(3, nullptr), D3D_OK);
  // Objects are recorded as obj or null instead of by address, which keeps the expected strings
  // the same from run to run.
  EXPECT_TRUE(Recorded("SetTexture(3,obj)"));
  EXPECT_TRUE(Recorded("SetTexture(3,null)"));
}

// A texture of one level in the given format; pixels (A8R8G8B8 values) only for that format.
CountedRef<IDirect3DTexture9> MakeCursorTexture(IDirect3DDevice9* device, UINT width, UINT height,
                                                D3DFORMAT format,
                                                const std::vector<uint32_t>& pixels = {}) {
  CountedRef<IDirect3DTexture9> texture;
  if (device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, texture.out(), nullptr) !=
      D3D_OK) {
    // A failed creation gives an empty reference, which the callers check with ASSERT_TRUE before
    // using it.
    return {};
  }
  if (!pixels.empty()) {
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (UINT y = 0; y < height; ++y) {
      // Rows are copied singly because the texture's pitch may be wider than the image, while the
      // source is packed at width pixels a row. A non-empty pixels must therefore hold width x
      // height values.
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &pixels[y * width],
                  width * 4);
    }
    texture->UnlockRect(0);
  }
  return texture;
}

TEST_F(NullDeviceTest, CursorImageIsCopiedAsRgbaWithItsHotSpot) {
  CountedRef<IDirect3DTexture9> texture = MakeCursorTexture(
      m_device.get(), 2, 2, D3DFMT_A8R8G8B8, {0x80112233u, 0xFF445566u, 0u, 0x01ABCDEFu});
  ASSERT_TRUE(texture);
  CountedRef<IDirect3DSurface9> surface;
  ASSERT_EQ(texture->GetSurfaceLevel(0, surface.out()), D3D_OK);
  ASSERT_EQ(m_device->SetCursorProperties(1, 0, surface.get()), D3D_OK);
  // The device keeps a copy: the image may go at once.
  surface.reset();
  texture.reset();

  plat::d3d9::DeviceCursor cursor;
  ASSERT_TRUE(plat::d3d9::GetDeviceCursor(m_device.get(), &cursor));
  EXPECT_EQ(cursor.width, 2u);
  EXPECT_EQ(cursor.height, 2u);
  EXPECT_EQ(cursor.hotSpotX, 1u);
  EXPECT_EQ(cursor.hotSpotY, 0u);
  // Each A8R8G8B8 value is reordered to red, green, blue, alpha: 0x80112233 becomes 11 22 33 80.
  // The last pixel, 0x01ABCDEF, keeps its full colour at an alpha of 1, so colours are not
  // multiplied by alpha.
  const std::vector<uint8_t> rgba = {0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0xFF,
                                     0,    0,    0,    0,    0xAB, 0xCD, 0xEF, 0x01};
  EXPECT_EQ(cursor.rgba, rgba);
  EXPECT_TRUE(Recorded("SetCursorProperties(1,0,obj)"));
}

TEST_F(NullDeviceTest, CursorRefusesOtherFormatsAndHotSpotsOutsideTheImage) {
  // The image is 4 x 4, so a hot spot of 3,3 is the last one inside and a 4 on either axis is
  // outside. The accepted row comes first because the check after the loop expects its hot spot to
  // have survived the refusals.
  struct Case {
    D3DFORMAT format;
    UINT hotX, hotY;
    HRESULT expected;
  } cases[] = {
      {D3DFMT_A8R8G8B8, 3, 3, D3D_OK},
      {D3DFMT_X8R8G8B8, 0, 0, D3DERR_INVALIDCALL},
      {D3DFMT_DXT1, 0, 0, D3DERR_INVALIDCALL},
      {D3DFMT_A8R8G8B8, 4, 0, D3DERR_INVALIDCALL},
      {D3DFMT_A8R8G8B8, 0, 4, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    CountedRef<IDirect3DTexture9> texture = MakeCursorTexture(m_device.get(), 4, 4, c.format);
    ASSERT_TRUE(texture) << c.format;
    CountedRef<IDirect3DSurface9> surface;
    ASSERT_EQ(texture->GetSurfaceLevel(0, surface.out()), D3D_OK) << c.format;
    EXPECT_EQ(m_device->SetCursorProperties(c.hotX, c.hotY, surface.get()), c.expected)
        << "format " << c.format << " hot spot " << c.hotX << "," << c.hotY;
  }
  EXPECT_EQ(m_device->SetCursorProperties(0, 0, nullptr), D3DERR_INVALIDCALL);
  plat::d3d9::DeviceCursor cursor;
  plat::d3d9::GetDeviceCursor(m_device.get(), &cursor);
  EXPECT_EQ(cursor.hotSpotX, 3u);  // the refused images changed nothing
}

TEST_F(NullDeviceTest, CursorVisibilityAnswersThePreviousOneAndPositionsAreRecorded) {
  // The return value is the visibility before the call, so the first answer shows that the cursor
  // starts hidden, and hiding it twice gives TRUE and then FALSE.
  EXPECT_EQ(m_device->ShowCursor(TRUE), FALSE);
  EXPECT_EQ(m_device->ShowCursor(FALSE), TRUE);
  EXPECT_EQ(m_device->ShowCursor(FALSE), FALSE);
  m_device->SetCursorPosition(12, 34, 0);
  plat::d3d9::DeviceCursor cursor;
  ASSERT_TRUE(plat::d3d9::GetDeviceCursor(m_device.get(), &cursor));
  EXPECT_FALSE(cursor.shown);
  EXPECT_EQ(cursor.x, 12);
  EXPECT_EQ(cursor.y, 34);
  EXPECT_TRUE(Recorded("ShowCursor(1)"));
  EXPECT_TRUE(Recorded("SetCursorPosition(12,34,0)"));
  // A null device is answered with false, so callers may ask before a device exists.
  EXPECT_FALSE(plat::d3d9::GetDeviceCursor(nullptr, &cursor));
}

}  // namespace
