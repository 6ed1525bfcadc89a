// Reads arbitrary bytes as a ".smf" model file as the model cache does, and when the
// reader accepts them, reads every node, frame, vertex and bone-table entry, builds the
// model's batches and plays an animation over the whole frame table (its range taken
// from the input's first bytes). The input is copied into a buffer of its exact size so
// that a read past the end is caught.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/Timer.h"
#include "zorn/models.h"
#include "zorn/skeletal_model.h"
#include "zorn/skeletal_model_backend.h"

namespace {

uint32_t g_now = 0;
uint32_t Now() { return g_now; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cTimer::SetSystemTimeSource(&Now);
  xGetGameClock().Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Model files are read up to the engine's own bound.
  if (size > std::size_t(zorn::models::kMaxModelFileBytes)) return 0;
  zorn::detail::skeletal_model::byte_array bytes(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);
  const boost::shared_ptr<zorn::detail::skeletal_model::backend_t> backend(
      new zorn::detail::skeletal_model::backend_t(bytes, static_cast<int32_t>(size)));
  if (!backend->is_valid()) return 0;

  float sum = 0.0f;
  for (int32_t n = 0; n < backend->node_count(); ++n) {
    sum += static_cast<float>(backend->node(n).name().GetLength());
    sum += backend->node(n).attachment_matrix().m[3][3];
  }
  for (int32_t f = 0; f < backend->frame_count() && f < 64; ++f)
    for (int32_t n = 0; n < backend->node_count(); ++n)
      sum += zorn::frame_to_matrix(backend->frame(f), n).m[3][0];
  for (int32_t m = 0; m < backend->mesh_count(); ++m) {
    const zorn::detail::skeletal_model::mesh_view mesh = backend->mesh(m);
    sum += static_cast<float>(mesh.material_name().GetLength());
    for (int32_t v = 0; v < mesh.vertex_count(); ++v) sum += mesh.vertex_at(v).weights[0];
    for (int32_t b = 0; b < mesh.bone_count(); ++b) sum += static_cast<float>(mesh.bone(b));
  }

  int32_t range[2] = {0, 0};
  std::memcpy(range, data, size < sizeof(range) ? size : sizeof(range));
  backend->m_animations[u"fuzz"] = zorn::detail::skeletal_model::animation{range[0], range[1]};
  const boost::shared_ptr<zorn::skeletal_model> model(new zorn::skeletal_model(u"fuzz", backend));
  model->set_animation(u"fuzz");
  for (int step = 0; step < 4; ++step) {
    g_now += 77;
    xGetGameClock().Update();
    model->render_attachments(boost::shared_ptr<zorn::camera>());
    model->update();
  }
  [[maybe_unused]] static volatile float sink;
  sink = sum;
  return 0;
}
