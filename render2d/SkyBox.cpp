#include "render2d/SkyBox.h"

void cSkyBox::Render(const boost::shared_ptr<zorn::camera>&) { ++m_renders; }
