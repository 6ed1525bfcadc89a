#pragma once
// cOrinSprite: the sprite batcher. Every textured 2D quad (bitmaps, images, animations,
// cursors, text glyphs) reaches the screen through the one batcher, xGetSpriteBatcher.
// Callers queue quads, each a texture and a SpriteDrawInfo; the batcher keeps up to
// 1024 of them, turns them into triangles in a vertex buffer used as a ring of four
// sections and draws each run of quads that share a texture and a stencil state with
// one draw call. Outside a batch every quad is drawn at once; inside one (BeginBatch ..
// EndBatch, opened by the frame around the application's drawing and by text drawing)
// quads wait until the batch ends, the queue is full or a caller flushes. Batches do not
// nest: a second begin changes nothing, the first end closes the batch.
//
// Main thread only; the batcher takes no lock (text drawing calls it while holding the
// font system's mutex).

#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "render2d/SpriteDrawInfo.h"

class cOrinSpriteImpl;

class cOrinSprite {
 public:
  cOrinSprite();
  virtual ~cOrinSprite();
  cOrinSprite(const cOrinSprite&) = delete;
  cOrinSprite& operator=(const cOrinSprite&) = delete;

  // Creates the vertex buffer (releasing an earlier one) and sets up the camera; false
  // when the buffer can not be made.
  bool CreateDeviceObjects();
  bool OnResetDevice();
  // Releases the vertex buffer; nothing is drawn until it is made again.
  void ReleaseDeviceObjects();
  void OnLostDevice();
  // The view and projection of the screen's current pixel size.
  void SetupCamera();

  // Frame start: an empty queue, no grouping, depth 10. Quads queued and never drawn
  // since the last frame start are reported ("s_refed==0").
  void BeginFrame();
  void BeginBatch();
  // Closes the batch and draws what is queued.
  void EndBatch();
  bool IsBatching() const;
  // Until the next frame start: quads of one texture are drawn together, in the order
  // their textures first appeared, instead of in the order queued.
  void SetGroupByTexture(bool group);

  // Queues one quad; the queue takes its own reference to the texture. A quad without
  // a texture is not queued.
  void AddSprite(IDirect3DTexture9* texture, const SpriteDrawInfo& info);
  // The same for a bitmap's quad, which the queue's copy of the description adjusts: a
  // source width or height of 0 or less takes the image's, and the destination is
  // scaled by (scaleX, scaleY) from the virtual screen to the screen. Drawn smaller than
  // its image and unturned, the quad takes whole pixels and its first and last pixels show
  // the image's edge texels whole (a box's outline one texel thin stays whole).
  void AddBitmapSprite(IDirect3DTexture9* texture, const SpriteDrawInfo& info, int16_t imageWidth,
                       int16_t imageHeight, float scaleX, float scaleY);
  // Inside a batch, draws what is queued so far (before anything that is not a sprite
  // is drawn).
  void Flush();

  // The ring's vertex buffer (null without device objects); tests read back what was
  // written to it.
  IDirect3DVertexBuffer9* GetVertexBuffer() const;

 private:
  cOrinSpriteImpl* m_impl;
};

// The one sprite batcher, made on first use and destroyed at exit.
cOrinSprite* xGetSpriteBatcher();
