#pragma once
// Bitmap: a handle of an image file in the bitmap cache. What the cursor needs of it
// until the sprite batcher and the bitmap records arrive: the file name and whether the
// bitmap was loaded. Held by boost::shared_ptr; the asset that owns it hands out weak
// references.

#include "foundation/String.h"

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(const cString& file, bool loadNow) { SetFile(file, loadNow); }

  void SetFile(const cString& file, bool loadNow) {
    m_file = file;
    if (loadNow) Load();
  }
  // Nothing for an empty file name.
  void Load() {
    if (!m_file.IsEmpty()) m_loaded = true;
  }
  void Unload() { m_loaded = false; }
  bool IsLoaded() const { return m_loaded; }
  // The name under which the bitmap cache finds the image.
  cString GetFileName() const { return m_file; }

 private:
  cString m_file;
  bool m_loaded = false;
};
