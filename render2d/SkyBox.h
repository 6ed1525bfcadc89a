#pragma once
// cSkyBox: the backdrop drawn behind the 2D frame with the graphics object's default
// camera. Inactive until scripts give it a model.

#include <boost/shared_ptr.hpp>

#include "foundation/Singleton.h"

namespace zorn {
class camera;
}

class cSkyBox : public Singleton<cSkyBox> {
 public:
  cSkyBox() = default;

  bool IsActive() const { return m_active; }
  void Render(const boost::shared_ptr<zorn::camera>& camera);
  int GetRenderCount() const { return m_renders; }

 private:
  bool m_active = false;
  int m_renders = 0;
};
