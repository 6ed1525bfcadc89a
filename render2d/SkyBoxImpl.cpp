#include "render2d/SkyBoxImpl.h"

#include "zorn/abstract_model.h"
#include "zorn/device.h"
#include "zorn/models.h"
#include "zorn/renderable_object.h"

cSkyBoxImpl::cSkyBoxImpl() = default;

cSkyBoxImpl::~cSkyBoxImpl() = default;

bool cSkyBoxImpl::Load(const cString& name) {
  m_name = name;
  m_model = zorn::models::load(name);
  return true;
}

void cSkyBoxImpl::Render(const boost::shared_ptr<zorn::camera>& camera) {
  if (!m_model) return;
  // Held while drawing: nothing drawn may take the model away halfway.
  const boost::shared_ptr<zorn::abstract_model> model = m_model;
  model->set_rotation(m_rotation);
  model->update();
  zorn::detail::skeletal_model::render_batches(model->renderable_objects(), zorn::get_device(0),
                                               camera);
  // Drawn: the next update works again (turn, animation).
  model->render_attachments(camera);
}
