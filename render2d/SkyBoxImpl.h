#pragma once
// cSkyBoxImpl: the sky box behind the facade cSkyBox. It holds one model loaded by name
// through the model registry, its rotation and the active flag, and draws the model's
// batches with the camera it is given: each run of batches sharing an effect inside the
// effect's begin and end, then it marks the model drawn, so the next Render's update
// turns and animates it again.

#include <boost/shared_ptr.hpp>

#include "foundation/String.h"
#include "foundation/Vector.h"

namespace zorn {
class abstract_model;
class camera;
}  // namespace zorn

class cSkyBoxImpl {
 public:
  cSkyBoxImpl();
  virtual ~cSkyBoxImpl();

  // The result replaces the held model, also when it is empty; always true.
  bool Load(const cString& name);
  // Nothing without a model; the active flag is the caller's business.
  void Render(const boost::shared_ptr<zorn::camera>& camera);

  bool m_active = false;
  orin::math::vector3f m_rotation;

  const cString& GetName() const { return m_name; }
  const boost::shared_ptr<zorn::abstract_model>& GetModel() const { return m_model; }

 private:
  cString m_name;
  boost::shared_ptr<zorn::abstract_model> m_model;
};
