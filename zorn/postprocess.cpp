#include "zorn/postprocess.h"

#include "zorn/shader.h"

namespace zorn::postprocess {

std::vector<boost::shared_ptr<abstract_effect>> effects;

namespace {

boost::shared_ptr<shader>& held_null_effect() {
  static boost::shared_ptr<shader>* held = new boost::shared_ptr<shader>();
  return *held;
}

}  // namespace

void load_null_effect() {
  held_null_effect() = get_shader(u"Assets/Shaders/Shared/null_postprocess.fx");
  detail::setup_impl();
}

const boost::shared_ptr<shader>& null_effect() { return held_null_effect(); }

void release_device_objects() {}

namespace detail {

void setup_impl() {}

}  // namespace detail

}  // namespace zorn::postprocess
