/*
 * Turns the bytes of a model file into tables of record offsets, once, in the constructor, and
 * hands out node, frame and mesh views that later decode fields from those same bytes. Parsing
 * moves one offset forward through the nodes, the frames and the meshes; a range is proven to lie
 * in the file before it is read, and the first failure stores a problem and leaves the tables
 * empty. Floats that need holding are written back into the bytes during this walk, so the views
 * check only their index and never a value.
 */
#include "zorn/skeletal_model_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "zorn/model_math.h"

namespace zorn {

namespace detail::skeletal_model {

namespace {

constexpr uint64_t kHeaderSize = 12;
// The name length, the unread int32 and two matrices of 64 bytes: 4 + 4 + 64 + 64.
constexpr uint64_t kNodeRecordSize = 136;  // without the name field
constexpr uint64_t kFrameEntrySize = 48;
constexpr uint64_t kVertexSize = 80;
// Offsets of a vertex's groups.
constexpr uint64_t kPosition = 0;
constexpr uint64_t kNormal = 16;
constexpr uint64_t kUv = 32;
constexpr uint64_t kBones = 48;
constexpr uint64_t kWeights = 64;

// Builds the value byte by byte, so it works at odd addresses and on a machine of either byte
// order: the bytes 1, 2, 0, 0 give 513. The caller must have checked that four bytes lie at the
// offset.
int32_t read_int(const uint8_t* data, uint64_t offset) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= uint32_t(data[offset + i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

// Names of free length put later floats at unaligned offsets, so the bits are copied instead of
// read through a float pointer.
float read_float(const uint8_t* data, uint64_t offset) {
  const uint32_t bits = static_cast<uint32_t>(read_int(data, offset));
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

D3DXMATRIX read_matrix(const uint8_t* data, uint64_t offset) {
  D3DXMATRIX m{};
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = read_float(data, offset + 4u * uint64_t(i));
  return m;
}

// The file's vertex, 20 little-endian floats in the order of `vertex`'s members, read in one
// go where the machine's floats are the file's.
static_assert(sizeof(vertex) == kVertexSize, "a vertex is read as the file lays it out");

void read_vertex(const uint8_t* data, uint64_t offset, vertex& out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(&out, data + offset, sizeof(vertex));
#else
  float* groups[5] = {out.position, out.normal, out.uv, out.bones, out.weights};
  for (int group = 0; group < 5; ++group)
    for (int i = 0; i < 4; ++i)
      groups[group][i] = read_float(data, offset + 16u * uint64_t(group) + 4u * uint64_t(i));
#endif
}

// A float the model reads that needs no holding (checked::HoldFloat keeps it as it is).
bool plain(float value) { return std::fabs(double(value)) <= checked::kFloatLimit; }

// Whether none of the floats of the vertex that the model reads needs holding: the three
// of the position and of the normal, two texture coordinates, the weights and each slot
// whose weight is not 0.
bool plain_vertex(const vertex& v) {
  bool all = plain(v.position[0]) && plain(v.position[1]) && plain(v.position[2]) &&
             plain(v.normal[0]) && plain(v.normal[1]) && plain(v.normal[2]) && plain(v.uv[0]) &&
             plain(v.uv[1]);
  // A slot with weight 0 may hold anything, even NaN, without sending its vertex down the slower
  // path of hold_vertex.
  for (int k = 0; k < 4; ++k)
    all = all && plain(v.weights[k]) && (v.weights[k] == 0.0f || plain(v.bones[k]));
  return all;
}

// The inverse of read_float: it keeps the file's byte order, so a replaced float reads back the
// same on any machine.
void write_float(uint8_t* data, uint64_t offset, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  for (int i = 0; i < 4; ++i) data[offset + i] = uint8_t(bits >> (8 * i));
}

// The text of a name field: up to its first 0 byte, or the whole field.
cString read_name(const uint8_t* data, uint64_t offset, int32_t length) {
  const char* text = reinterpret_cast<const char*>(data + offset);
  const void* zero = std::memchr(text, 0, size_t(length));
  // A field of length 0 finds no zero byte and gives an empty text.
  const int32_t used = zero ? int32_t(static_cast<const char*>(zero) - text) : length;
  return cString(text, used);
}

}  // namespace

cString node_view::name() const {
  return usable() ? read_name(m_data.get(), m_offset + 4, m_name_length) : cString();
}

// The matrix follows the length, the name and the unread int32, so a name field of 5 bytes puts it
// 13 bytes into the record.
D3DXMATRIX node_view::attachment_matrix() const {
  return usable() ? read_matrix(m_data.get(), m_offset + 8 + uint64_t(m_name_length))
                  : identity_matrix();
}

int32_t node_view::unread_value() const {
  return usable() ? read_int(m_data.get(), m_offset + 4 + uint64_t(m_name_length)) : 0;
}

D3DXMATRIX node_view::unread_matrix() const {
  return usable() ? read_matrix(m_data.get(), m_offset + 72 + uint64_t(m_name_length))
                  : identity_matrix();
}

cString mesh_view::name() const {
  return usable()
             ? read_name(m_data.get(), m_offsets.record + m_offsets.name, m_offsets.name_length)
             : cString();
}

cString mesh_view::material_name() const {
  return usable() ? read_name(m_data.get(), m_offsets.record + m_offsets.material_name,
                              m_offsets.material_name_length)
                  : cString();
}

vertex mesh_view::vertex_at(int32_t index) const {
  vertex out{};
  if (!usable() || index < 0 || index >= m_offsets.vertices) return out;
  read_vertex(m_data.get(),
              m_offsets.record + m_offsets.first_vertex + kVertexSize * uint64_t(index), out);
  return out;
}

// Copies the whole vertex block without a check per vertex; read_mesh_layout has already proven
// that all of it lies inside the file.
std::vector<vertex> mesh_view::vertices() const {
  std::vector<vertex> out;
  if (!usable() || m_offsets.vertices <= 0) return out;
  out.resize(size_t(m_offsets.vertices));
  const uint64_t first = m_offsets.record + m_offsets.first_vertex;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out.data(), m_data.get() + first, out.size() * sizeof(vertex));
#else
  for (size_t i = 0; i < out.size(); ++i)
    read_vertex(m_data.get(), first + kVertexSize * i, out[i]);
#endif
  return out;
}

// The 0 given for an index out of range is also a valid node index, so a caller that must tell
// them apart has to compare with bone_count first.
int32_t mesh_view::bone(int32_t index) const {
  if (!usable() || index < 0 || index >= m_offsets.bones) return 0;
  return read_int(m_data.get(), m_offsets.record + m_offsets.bone_table + 4u * uint64_t(index));
}

// The array is shared with the caller, not copied, so floats held while parsing change in the
// caller's bytes too.
backend_t::backend_t(const byte_array& data, int32_t length) : m_data(data), m_size(length) {
  if (!parse()) {
    // A failure may come after some records were stored; dropping them keeps a refused file from
    // showing part of its tables. Floats already held stay replaced and counted.
    node_offsets_.clear();
    mesh_offsets_.clear();
    frame_count_ = 0;
    m_frame_data_offset = 0;
  }
}

// Returns false so that a check can leave with one statement. The text must not be empty, because
// is_valid looks only at that.
bool backend_t::refuse(const std::string& problem) {
  m_problem = problem;
  return false;
}

// Subtracts only after at is known to be within the size, so nothing wraps: with size 100, at 90
// and count 20, 20 exceeds the 10 bytes left. It relies on parse having refused a negative size
// first.
bool backend_t::inside(uint64_t at, uint64_t count) const {
  const uint64_t size = uint64_t(m_size);
  return at <= size && count <= size - at;
}

// The header, then the node records, the frame block and the mesh block in file order,
// each from the offset the one before ends at.
bool backend_t::parse() {
  const uint8_t* bytes = m_data.get();
  if (m_size < 0 || (m_size > 0 && !bytes)) return refuse("no bytes");
  if (uint64_t(m_size) < kHeaderSize) return refuse("shorter than its header");
  if (bytes[4] != 2 || bytes[5] != 1) {
    xAssertFailed("peek<char>(4) == 2 && peek<char>(5) == 1",
                  "backend_t::backend_t: only model format 2.1 supported");
  }
  const int32_t nodes = read_int(bytes, 8);
  if (nodes < 0) return refuse("negative node count");
  uint64_t p = kHeaderSize;
  // The order matters: each step starts where the one before left p, and a failed step stops the
  // chain before p is used again.
  return parse_nodes(nodes, p) && parse_frames(nodes, p) && parse_meshes(nodes, p);
}

bool backend_t::parse_nodes(int32_t nodes, uint64_t& p) {
  const uint8_t* bytes = m_data.get();
  // The count is not yet proven, so the reservation is capped by what the file could hold: 1360
  // bytes have room for at most 10 records, whatever the header claims.
  node_offsets_.reserve(std::min<uint64_t>(uint64_t(nodes), uint64_t(m_size) / kNodeRecordSize));
  for (int32_t n = 0; n < nodes; ++n) {
    if (!inside(p, 4)) return refuse("node records run past the end");
    const int32_t length = read_int(bytes, p);
    if (length < 0) return refuse("negative node name length");
    // The first check covered only the length field; this one covers the whole record, so the
    // offsets below and the holding of the matrix need no further checks.
    if (!inside(p, kNodeRecordSize + uint64_t(length)))
      return refuse("node records run past the end");
    node_offsets n_offsets;
    n_offsets.record = p;
    n_offsets.name = 4;
    // With a name field of 5 bytes the unread int32 lies at 9, the attachment matrix at 13, the
    // second matrix at 77, and the next record starts at 141.
    n_offsets.unread = 4 + uint64_t(length);
    n_offsets.attachment = 8 + uint64_t(length);
    n_offsets.unread_matrix = 72 + uint64_t(length);
    n_offsets.name_length = length;
    node_offsets_.push_back(n_offsets);
    // The attachment matrix; a value that is no number falls back to the identity's.
    for (uint64_t i = 0; i < 16; ++i)
      hold(p + n_offsets.attachment + 4u * i, i % 5 == 0 ? 1.0f : 0.0f);
    p += kNodeRecordSize + uint64_t(length);
  }
  return true;
}

bool backend_t::parse_frames(int32_t nodes, uint64_t& p) {
  if (!inside(p, 4)) return refuse("no frame block");
  const int32_t frames = read_int(m_data.get(), p);
  if (frames < 0) return refuse("negative frame count");
  p += 4;
  // F x N x 48 bytes, compared without forming a product that could overflow.
  if (nodes > 0 && uint64_t(frames) > (uint64_t(m_size) - p) / (kFrameEntrySize * uint64_t(nodes)))
    return refuse("frame block runs past the end");
  // With 3 nodes a frame takes 144 bytes, so 1000 bytes left admit 6 frames and refuse 7. Without
  // nodes the frames take no bytes, and any count that is not negative passes.
  frame_count_ = frames;
  m_frame_data_offset = p;
  const uint64_t frame_floats = uint64_t(frames) * uint64_t(nodes) * (kFrameEntrySize / 4);
  for (uint64_t i = 0; i < frame_floats; ++i) {
    // The diagonal of an entry's 4 x 3 matrix: e0, e4 and e8.
    const uint64_t element = i % (kFrameEntrySize / 4);
    // Elements 9 to 11, the translation, fall back to 0 like the rest off the diagonal.
    hold(p + 4u * i, element % 4 == 0 ? 1.0f : 0.0f);
  }
  p += kFrameEntrySize * uint64_t(frames) * uint64_t(nodes);
  return true;
}

bool backend_t::parse_meshes(int32_t nodes, uint64_t& p) {
  if (!inside(p, 4)) return refuse("no mesh block");
  const int32_t meshes = read_int(m_data.get(), p);
  if (meshes < 0) return refuse("negative mesh count");
  p += 4;
  // Nothing is reserved from the claimed count; a count too large ends at the first record that
  // does not fit. The layout must be read before the contents, which are then read through its
  // offsets without range checks.
  for (int32_t m = 0; m < meshes; ++m) {
    mesh_offsets mesh;
    uint64_t length = 0;
    if (!read_mesh_layout(p, mesh, length) || !check_mesh_contents(nodes, mesh)) return false;
    mesh_offsets_.push_back(mesh);
    p += length;
  }
  return true;
}

// Here at counts from the record's start, and each check reaches through the next count to be
// read. With name fields of 3 and 5 bytes, 2 vertices and 4 bones, the first vertex lies at 24,
// the bone count at 184, the bone table at 188, and the length is 204.
bool backend_t::read_mesh_layout(uint64_t p, mesh_offsets& mesh, uint64_t& length) {
  const uint8_t* bytes = m_data.get();
  mesh.record = p;
  if (!inside(p, 4)) return refuse("mesh records run past the end");
  mesh.name_length = read_int(bytes, p);
  if (mesh.name_length < 0) return refuse("negative mesh name length");
  mesh.name = 4;
  uint64_t at = 4 + uint64_t(mesh.name_length);
  if (!inside(p, at + 4)) return refuse("mesh records run past the end");
  mesh.material_name_length = read_int(bytes, p + at);
  if (mesh.material_name_length < 0) return refuse("negative material name length");
  mesh.material_name = at + 4;
  at += 4 + uint64_t(mesh.material_name_length);
  mesh.unread = at;
  mesh.vertex_count = at + 4;
  if (!inside(p, at + 8)) return refuse("mesh records run past the end");
  mesh.vertices = read_int(bytes, p + at + 4);
  if (mesh.vertices < 0) return refuse("negative vertex count");
  mesh.first_vertex = at + 8;
  // In 64 bits even the largest int32 count times 80 cannot overflow; the next check then refuses
  // a block that is too long.
  at += 8 + kVertexSize * uint64_t(mesh.vertices);
  mesh.bone_count = at;
  if (!inside(p, at + 4)) return refuse("mesh records run past the end");
  mesh.bones = read_int(bytes, p + at);
  if (mesh.bones < 0) return refuse("negative bone count");
  mesh.bone_table = at + 4;
  at += 4 + 4 * uint64_t(mesh.bones);
  if (!inside(p, at)) return refuse("mesh records run past the end");
  length = at;
  return true;
}

bool backend_t::check_mesh_contents(int32_t nodes, const mesh_offsets& mesh) {
  const uint8_t* bytes = m_data.get();
  const uint64_t p = mesh.record;
  for (int32_t b = 0; b < mesh.bones; ++b) {
    const int32_t entry = read_int(bytes, p + mesh.bone_table + 4u * uint64_t(b));
    if (entry < 0 || entry >= nodes) return refuse("a bone-table entry names no node");
  }
  // Vertex by vertex in the file's order: a vertex whose floats all are numbers the model
  // computes with is read once and changes nothing; any other is held float by float
  // first, as it lies.
  vertex v;
  for (int32_t index = 0; index < mesh.vertices; ++index) {
    const uint64_t vertex_at = p + mesh.first_vertex + kVertexSize * uint64_t(index);
    read_vertex(bytes, vertex_at, v);
    if (!plain_vertex(v)) {
      hold_vertex(vertex_at);
      // Read again so that the slot check sees the held values: a NaN slot with weight 0.5 has
      // become 0 and passes if the mesh has a bone.
      read_vertex(bytes, vertex_at, v);
    }
    for (int k = 0; k < 4; ++k) {
      if (v.weights[k] == 0.0f) continue;
      const float slot = v.bones[k];
      // The fraction is cut off: with 3 bones, slot 2.7 means entry 2 and passes, while 3.0 is
      // refused. The negated comparisons would also refuse a NaN.
      if (!(slot >= 0.0f) || !(std::trunc(double(slot)) < double(mesh.bones)))
        return refuse("a bone slot names no bone-table entry");
    }
  }
  return true;
}

void backend_t::hold(uint64_t offset, float fallback) {
  uint8_t* bytes = m_data.get();
  const float value = read_float(bytes, offset);
  float held = fallback;
  if (checked::HoldFloat(value, fallback, held)) return;
  write_float(bytes, offset, held);
  // Only the first replacement is remembered, with the value as it was before the write.
  if (m_held.count++ == 0) {
    m_held.first_offset = offset;
    m_held.first_value = value;
  }
}

void backend_t::hold_vertex(uint64_t at) {
  // In the order of the file. The fourth float of the position and of the normal and the
  // last two texture coordinates are not read.
  for (uint64_t k = 0; k < 3; ++k) hold(at + kPosition + 4u * k, 0.0f);
  for (uint64_t k = 0; k < 3; ++k) hold(at + kNormal + 4u * k, 0.0f);
  for (uint64_t k = 0; k < 2; ++k) hold(at + kUv + 4u * k, 0.0f);
  // A slot is read when its weight, as held, is not 0.
  for (uint64_t k = 0; k < 4; ++k) {
    // The weight is held in a local copy only. Weights lie after the slots, and writing them here
    // would count them out of file order; a NaN weight reads as 0, so its slot is left alone.
    float weight = 0.0f;
    checked::HoldFloat(read_float(m_data.get(), at + kWeights + 4u * k), 0.0f, weight);
    if (weight != 0.0f) hold(at + kBones + 4u * k, 0.0f);
  }
  for (uint64_t k = 0; k < 4; ++k) hold(at + kWeights + 4u * k, 0.0f);
}

node_view backend_t::node(int32_t index) const {
  ASSERT(index >= 0, "ERROR: no indexing below zero plz");
  ASSERT(index < 0 || unsigned(index) < node_offsets_.size(),
         "ERROR: accessing node beyond bounds");
  // The range is tested again after the assertions, so a bad index still gets an unusable view if
  // they let execution go on.
  if (index < 0 || unsigned(index) >= node_offsets_.size()) return node_view();
  const node_offsets& offsets = node_offsets_[size_t(index)];
  return node_view(m_data, offsets.record, offsets.name_length);
}

frame_view backend_t::frame(int32_t index) const {
  ASSERT(index >= 0,
         "zorn::detail::skeletal_model::backend_t::frame(...): no indexing below zero plz");
  ASSERT(index < 0 || index < frame_count_,
         "zorn::detail::skeletal_model::backend_t::frame(...): out of bounds! :S");
  if (index < 0 || index >= frame_count_) return frame_view();
  // Frames lie one after another, one entry per node: with 3 nodes, frame 2 starts 288 bytes into
  // the block.
  return frame_view(
      m_data, m_frame_data_offset + kFrameEntrySize * uint64_t(index) * uint64_t(node_count()),
      node_count());
}

mesh_view backend_t::mesh(int32_t index) const {
  ASSERT(index >= 0, "ERROR: no indexing below zero plz");
  ASSERT(index < 0 || unsigned(index) < mesh_offsets_.size(),
         "ERROR: accessing mesh beyond bounds");
  if (index < 0 || unsigned(index) >= mesh_offsets_.size()) return mesh_view();
  // The view gets its own copy of the offsets and a share of the bytes, so it stays readable after
  // the backend is gone.
  return mesh_view(m_data, mesh_offsets_[size_t(index)]);
}

}  // namespace detail::skeletal_model

// Fills the first three columns from the 12 stored floats and keeps the identity's last column.
// For node 1, row 3, column 0 the float lies 48 + 36 = 84 bytes after the frame's start.
D3DXMATRIX frame_to_matrix(const detail::skeletal_model::frame_view& frame, int32_t node) {
  D3DXMATRIX m = identity_matrix();
  if (!frame.usable() || node < 0 || node >= frame.node_count()) return m;
  const uint64_t at = frame.offset() + 48u * uint64_t(node);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      m.m[row][column] =
          detail::skeletal_model::read_float(frame.bytes(), at + 4u * uint64_t(row * 3 + column));
  return m;
}

}  // namespace zorn
