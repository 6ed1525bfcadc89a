#pragma once
// The D3DX 9 helpers the engine uses, over the Direct3D-9-shaped device: effects,
// texture loading from memory, the antialiased line, three matrix builders and the
// diagnostic trace.
//
// Effects are effect-description files of our own (see EffectDescription.h) whose
// techniques name built-in programs; parameters are found by name exactly as the
// engine asks for them. Textures load from DDS (our own reader: DXT1/3/5 and
// uncompressed formats) and from PNG, JPEG, BMP and TGA.

#include "compat/d3d9/D3D9.h"

// ---- Vectors and matrices ----

struct D3DXVECTOR2 {
  float x, y;
};

struct D3DXVECTOR3 {
  float x, y, z;
};

struct D3DXVECTOR4 {
  float x, y, z, w;
};

struct D3DXMATRIX : D3DMATRIX {
  float& operator()(UINT row, UINT column) { return m[row][column]; }
  float operator()(UINT row, UINT column) const { return m[row][column]; }
};

// Left-handed view matrix looking from eye towards at.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
// Left-handed perspective projection; depth maps to 0..1 between the planes.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fieldOfViewY, float aspect,
                                       float nearPlane, float farPlane);
// Left-handed orthographic projection of a width x height view volume.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float nearPlane,
                              float farPlane);

// ---- Buffers, includes ----

struct ID3DXBuffer : IUnknown {
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};

enum D3DXINCLUDE_TYPE : DWORD { D3DXINC_LOCAL = 0, D3DXINC_SYSTEM = 1 };

// Resolves "include" lines of an effect file; implemented by the caller.
struct ID3DXInclude {
  virtual HRESULT Open(D3DXINCLUDE_TYPE type, LPCSTR fileName, LPCVOID parentData, LPCVOID* data,
                       UINT* bytes) = 0;
  virtual HRESULT Close(LPCVOID data) = 0;

 protected:
  virtual ~ID3DXInclude() = default;
};

struct D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
};

// ---- Effects ----

// A handle of a technique, parameter, array element or annotation. A text given where a
// handle is expected is taken as a name, as D3DX does.
using D3DXHANDLE = const char*;

struct D3DXTECHNIQUE_DESC {
  LPCSTR Name;
  UINT Passes;
  UINT Annotations;
};

// Begin flag: the effect does not save and restore the device state it changes.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 0x1;

struct ID3DXEffectPool : IUnknown {};

struct ID3DXEffect : IUnknown {
  virtual D3DXHANDLE GetTechniqueByName(LPCSTR name) = 0;
  virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
  // D3D_OK when the technique's program exists on this device.
  virtual HRESULT ValidateTechnique(D3DXHANDLE technique) = 0;
  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
  virtual D3DXHANDLE GetCurrentTechnique() = 0;
  // Top-level parameters (parent null); parameters have no members.
  virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) = 0;
  virtual D3DXHANDLE GetParameterElement(D3DXHANDLE parameter, UINT index) = 0;
  virtual D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name) = 0;

  virtual HRESULT GetInt(D3DXHANDLE handle, INT* value) = 0;
  // The first count floats of a number, vector or matrix parameter (or of one element),
  // as last set; D3DERR_INVALIDCALL for other kinds or more floats than it holds.
  virtual HRESULT GetFloatArray(D3DXHANDLE handle, FLOAT* values, UINT count) = 0;
  virtual HRESULT SetInt(D3DXHANDLE handle, INT value) = 0;
  virtual HRESULT SetFloat(D3DXHANDLE handle, FLOAT value) = 0;
  virtual HRESULT SetVector(D3DXHANDLE handle, const D3DXVECTOR4* vector) = 0;
  virtual HRESULT SetMatrix(D3DXHANDLE handle, const D3DXMATRIX* matrix) = 0;
  virtual HRESULT SetMatrixArray(D3DXHANDLE handle, const D3DXMATRIX* matrices, UINT count) = 0;
  virtual HRESULT SetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9* texture) = 0;

  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  virtual HRESULT BeginPass(UINT pass) = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;
};

// Reads an effect-description file. A syntax error fails with E_FAIL and a text in
// errors ("line N: ..."); a technique whose program does not exist is kept but does
// not validate.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, LPCVOID data, UINT dataLength,
                         const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                         ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** errors);

// Shader profile names, for the log.
LPCSTR D3DXGetVertexShaderProfile(IDirect3DDevice9* device);
LPCSTR D3DXGetPixelShaderProfile(IDirect3DDevice9* device);

// ---- Textures ----

constexpr UINT D3DX_DEFAULT = UINT(-1);
constexpr UINT D3DX_DEFAULT_NONPOW2 = UINT(-2);
constexpr UINT D3DX_FROM_FILE = UINT(-3);

constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;

enum D3DXIMAGE_FILEFORMAT : DWORD {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// Image sizes are kept as the file has them (they need not be powers of two).
// mipLevels 0 or D3DX_DEFAULT make the full chain, D3DX_FROM_FILE takes the file's.
// format D3DFMT_UNKNOWN keeps the file's format. Pixels equal to colourKey (compared
// as A8R8G8B8; 0 for none) become transparent black. palette is not used.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT dataSize,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                            DWORD mipFilter, D3DCOLOR colourKey,
                                            D3DXIMAGE_INFO* sourceInfo, void* palette,
                                            IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, LPCVOID data, UINT dataSize,
                                          IDirect3DTexture9** texture);
// A DDS cube map; any other image is placed on all six faces.
HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, LPCVOID data, UINT dataSize,
                                              IDirect3DCubeTexture9** texture);

// ---- Lines ----

struct ID3DXLine : IUnknown {
  virtual HRESULT SetWidth(FLOAT width) = 0;
  virtual HRESULT SetAntialias(BOOL antialias) = 0;
  // A polyline through the points, in back-buffer pixels.
  virtual HRESULT Draw(const D3DXVECTOR2* points, DWORD count, D3DCOLOR colour) = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

HRESULT D3DXCreateLine(IDirect3DDevice9* device, ID3DXLine** line);

// ---- Diagnostics ----

// Writes the failure (source position, result name, message) to the error stream and
// gives the result back. No message box is shown.
HRESULT DXTraceW(const char* file, DWORD line, HRESULT result, const wchar_t* message,
                 BOOL showMessageBox);
