/*
 * Passes each call on to a cSkyBoxImpl made in the constructor, which holds the active flag and
 * the view rotation that the setters write directly.
 */
#include "render2d/SkyBox.h"

#include "render2d/SkyBoxImpl.h"

cSkyBox::cSkyBox() : m_impl(new cSkyBoxImpl()) {}

cSkyBox::~cSkyBox() = default;

bool cSkyBox::Load(const cString& name) { return m_impl->Load(name); }

void cSkyBox::SetActive(bool active) { m_impl->m_active = active; }

bool cSkyBox::IsActive() const { return m_impl->m_active; }

void cSkyBox::SetView(float x, float y, float z) {
  m_impl->m_rotation = orin::math::vector3f(x, y, z);
}

void cSkyBox::Render(const boost::shared_ptr<zorn::camera>& camera) { m_impl->Render(camera); }
