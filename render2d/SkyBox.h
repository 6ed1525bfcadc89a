#pragma once
// cSkyBox: the public face of the sky box, the backdrop the frame draws with the
// graphics object's default camera before anything else of the scene, while it is
// active. Scripts load its model, switch it on and off and turn it through the global
// "cSkyBox"; the frame renderer asks IsActive and calls Render. Every operation is
// forwarded to the implementation it owns (cSkyBoxImpl). Main thread only.

#include <boost/shared_ptr.hpp>
#include <memory>

#include "foundation/Singleton.h"
#include "foundation/String.h"

class cSkyBoxImpl;

namespace zorn {
class camera;
}

class cSkyBox : public Singleton<cSkyBox> {
 public:
  cSkyBox();
  ~cSkyBox();

  // Loads the model of the name through the model registry; always true.
  bool Load(const cString& name);
  void SetActive(bool active);
  bool IsActive() const;
  // The model's rotation (radians about x, y and z), applied at every Render.
  void SetView(float x, float y, float z);
  void Render(const boost::shared_ptr<zorn::camera>& camera);

  const cSkyBoxImpl& GetImpl() const { return *m_impl; }

 private:
  std::unique_ptr<cSkyBoxImpl> m_impl;
};
