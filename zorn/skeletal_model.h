#pragma once
// zorn::skeletal_model: one drawable, animated instance of a model file. It cuts every
// mesh of the shared file data into draw batches whose nodes fit a palette of 40,
// plays a named animation by blending two frames of node matrices that advance every
// 50 ms of game time, places itself from a position, an Euler rotation and a uniform
// scale, and carries attachments fixed to its nodes.
//
// The batches' palettes and vertex buffers do not depend on the pose (skinning runs on
// the device from the node matrices): the first model of a file made on a device makes
// them, and every other model of the file shares them while one of them lives. A model
// keeps of its own only its pose, its placement and its batches' materials.
//
// The pose is computed at most once per drawn frame: update works only while "update
// pending" is set, which the constructor and render_attachments (the end of every
// draw) set. Setters take effect at the next update that works.
//
// Animations: [begin, end) plays the pairs (begin, begin + 1) ... (end - 1, begin) in a
// loop; the finished callback fires each time the pair (end - 2, end - 1) is entered,
// and on every update of a one-frame animation. A range is kept inside the file's frame
// table: it is cut to the table, one shorter than a frame poses its begin frame, an
// unknown animation poses frame 0, and a file without frames leaves the nodes at rest.
//
// Made by the model loader (always into a boost::shared_ptr). Construction may run on
// the loading thread; everything else on the main thread.

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "zorn/abstract_model.h"
#include "zorn/skeletal_model_backend.h"

namespace zorn {

namespace detail::skeletal_model {
class renderable_object;
struct batch_shapes;
}  // namespace detail::skeletal_model

class skeletal_model : public abstract_model,
                       public boost::enable_shared_from_this<skeletal_model> {
 public:
  using backend_pointer = boost::shared_ptr<detail::skeletal_model::backend_t>;
  using batch_list = std::vector<boost::shared_ptr<detail::skeletal_model::renderable_object>>;

  static constexpr int64_t frame_duration = 50;  // ms

  skeletal_model(const cString& name, const backend_pointer& backend);
  ~skeletal_model() override;

  const renderable_list& renderable_objects() const override { return m_renderables; }
  void update() override;
  void render(const boost::shared_ptr<camera>& camera) override;
  void pre_draw(const boost::shared_ptr<camera>& camera) override;
  void render_attachments(const boost::shared_ptr<camera>& camera) override;
  void set_animation(const cString& name) override;
  void set_texture(const cString& material, texture_map_type slot, const cString& file) override;
  void set_position(const orin::math::vector3f& position) override { m_position = position; }
  const orin::math::vector3f& position() const override { return m_position; }
  void set_rotation(const orin::math::vector3f& rotation) override { m_rotation = rotation; }
  const orin::math::vector3f& rotation() const override { return m_rotation; }
  void set_scale(float scale) override { m_scale = scale; }
  float scale() const override { return m_scale; }
  void set_alpha(float alpha) override { m_alpha = alpha; }
  float alpha() const override { return m_alpha; }
  void attach(const cString& node,
              const boost::shared_ptr<abstract_attachment>& attachment) override;
  void detach_all() override;
  void detach(const cString& node) override;
  const float* bounds() const override { return m_bounds; }
  int32_t memory_kb() const override;

  // The batches as themselves, in creation order.
  const batch_list& batches() const { return renderable_objects_; }
  // Node i's blended pose; the identity for a node out of range.
  const D3DXMATRIX& node_matrix(int32_t node) const;
  // The node's attachment matrix times its pose (axis rows made unit length), times the
  // world and parent transforms.
  D3DXMATRIX node_transform(int32_t node) const;
  const backend_pointer& backend() const { return m_backend; }
  const cString& animation_name() const { return m_animation_name; }
  int32_t frame_a() const { return m_frame_a; }
  int32_t frame_b() const { return m_frame_b; }
  float frame_delta() const { return frame_delta_; }
  int32_t frame_start() const { return m_frame_start; }
  bool is_update_pending() const { return m_update_pending; }

 private:
  struct attachment_order {
    bool operator()(const std::pair<int32_t, boost::shared_ptr<abstract_attachment>>& a,
                    const std::pair<int32_t, boost::shared_ptr<abstract_attachment>>& b) const {
      if (a.first != b.first) return a.first < b.first;
      return a.second.get() < b.second.get();
    }
  };
  using attachment_set =
      std::set<std::pair<int32_t, boost::shared_ptr<abstract_attachment>>, attachment_order>;

  int32_t find_node(const cString& name) const;
  // The animation's range cut to the frame table.
  void clamped_range(const detail::skeletal_model::animation& animation, int32_t& begin,
                     int32_t& end) const;
  // Step 2 of update: the frame pair and the blend weight.
  void advance_frames();

  // Shared with every model of the file (the vertex data); the rest is this model's own.
  boost::shared_ptr<const detail::skeletal_model::batch_shapes> m_shapes;
  batch_list renderable_objects_;
  renderable_list m_renderables;
  attachment_set m_attachments;
  std::vector<D3DXMATRIX> m_node_matrices;
  backend_pointer m_backend;
  orin::math::vector3f m_position;
  orin::math::vector3f m_rotation;
  float m_scale = 1.0f;
  float m_alpha = 1.0f;
  cString m_animation_name;
  int32_t m_frame_start = 0;
  int32_t m_frame_a = 0;
  int32_t m_frame_b = 0;
  float frame_delta_ = 0.0f;
  bool m_update_pending = true;
  float m_bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace zorn
