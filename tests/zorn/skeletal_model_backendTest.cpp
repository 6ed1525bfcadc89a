#include "zorn/skeletal_model_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "tests/support/HostileFloats.h"
#include "tests/zorn/ModelTestSupport.h"

namespace {

using modeltest::Parse;

void PutInt(smf::Bytes& bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + size_t(i)) = uint8_t(uint32_t(value) >> (8 * i));
}

void PutFloat(smf::Bytes& bytes, size_t offset, float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  PutInt(bytes, offset, bits);
}

smf::Model TwoNodesThreeFrames() {
  smf::Model model;
  model.nodes = {{"a"}, {"bc"}};
  model.frames.assign(3, std::vector<smf::Frame>(2, smf::IdentityFrame()));
  for (int f = 0; f < 3; ++f)
    for (int n = 0; n < 2; ++n)
      for (int e = 0; e < 12; ++e)
        model.frames[size_t(f)][size_t(n)][size_t(e)] = float(100 * f + 10 * n + e);
  return model;
}

// Two nodes and one mesh of two triangles, the second on node 1 with two bone slots.
smf::Model OneMesh() {
  smf::Model model = modeltest::Skeleton(2, 1);
  smf::Mesh mesh;
  mesh.name = "hull";
  mesh.material = "steel";
  modeltest::AddTriangle(mesh, 0, 0, 0);
  smf::AddVertex(mesh, {0, 0, 0}, {0, 0, -1}, {0, 0}, {{1, 0.5f}, {0, 0.5f}});
  smf::AddVertex(mesh, {0, 1, 0}, {0, 0, -1}, {0, 1}, {{1, 1.0f}});
  smf::AddVertex(mesh, {1, 0, 0}, {0, 0, -1}, {1, 0}, {{1, 1.0f}});
  model.meshes.push_back(mesh);
  return model;
}

TEST(BackendTest, TheTwoNodeExampleHasItsFramesAtTheOffsetsTheFormatGives) {
  const boost::shared_ptr<modeltest::backend_t> backend = Parse(TwoNodesThreeFrames());
  ASSERT_TRUE(backend->is_valid()) << backend->problem();
  EXPECT_EQ(backend->size(), 585);
  EXPECT_EQ(backend->node_count(), 2);
  EXPECT_EQ(backend->frame_count(), 3);
  EXPECT_EQ(backend->mesh_count(), 0);
  EXPECT_EQ(backend->frame_data_offset(), 293u);
  EXPECT_EQ(backend->node(0).name(), cString(u"a"));
  EXPECT_EQ(backend->node(1).name(), cString(u"bc"));
  // Frame 2 of node 1 starts at 293 + (2 x 2 + 1) x 48.
  EXPECT_EQ(backend->frame(2).offset() + 48u, 533u);
  const D3DXMATRIX m = zorn::frame_to_matrix(backend->frame(2), 1);
  const float expected[4][4] = {
      {210, 211, 212, 0}, {213, 214, 215, 0}, {216, 217, 218, 0}, {219, 220, 221, 1}};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(m.m[row][column], expected[row][column]) << row << "," << column;
}

TEST(BackendTest, MeshesGiveTheirNamesVerticesAndBoneTables) {
  const boost::shared_ptr<modeltest::backend_t> backend = Parse(OneMesh());
  ASSERT_TRUE(backend->is_valid()) << backend->problem();
  ASSERT_EQ(backend->mesh_count(), 1);
  const zorn::detail::skeletal_model::mesh_view mesh = backend->mesh(0);
  EXPECT_EQ(mesh.name(), cString(u"hull"));
  EXPECT_EQ(mesh.material_name(), cString(u"steel"));
  EXPECT_EQ(mesh.vertex_count(), 6);
  EXPECT_EQ(mesh.bone_count(), 2);
  EXPECT_EQ(mesh.bone(1), 1);
  const zorn::detail::skeletal_model::vertex v = mesh.vertex_at(3);
  EXPECT_EQ(v.bones[0], 1.0f);
  EXPECT_EQ(v.weights[1], 0.5f);
  EXPECT_EQ(mesh.vertex_at(4).position[1], 1.0f);
}

TEST(BackendTest, NamesWithoutAZeroByteAreCutAtTheirFieldsEnd) {
  smf::Model model = modeltest::Skeleton(1, 0);
  model.nodes[0].name = "longername";
  model.nodes[0].nameField = 4;
  const boost::shared_ptr<modeltest::backend_t> backend = Parse(model);
  ASSERT_TRUE(backend->is_valid()) << backend->problem();
  EXPECT_EQ(backend->node(0).name(), cString(u"long"));
}

TEST(BackendTest, AnotherFormatVersionIsReportedAndReadAllTheSame) {
  smf::Model model = TwoNodesThreeFrames();
  model.minor = 2;
  cDebugOutputCapture capture;
  const boost::shared_ptr<modeltest::backend_t> backend = Parse(model);
  EXPECT_EQ(capture.CountAsserts(), 1);
  EXPECT_NE(capture.GetText().find("only model format 2.1 supported"), std::string::npos);
  EXPECT_TRUE(backend->is_valid());
  EXPECT_EQ(backend->frame_count(), 3);
}

TEST(BackendTest, IndicesOutsideTheTablesAreReportedAndGiveUnusableViews) {
  const boost::shared_ptr<modeltest::backend_t> backend = Parse(TwoNodesThreeFrames());
  cDebugOutputCapture capture;
  EXPECT_FALSE(backend->node(2).usable());
  EXPECT_FALSE(backend->node(-1).usable());
  EXPECT_FALSE(backend->frame(3).usable());
  EXPECT_FALSE(backend->mesh(0).usable());
  EXPECT_EQ(capture.CountAsserts(), 4);
  EXPECT_EQ(backend->node(2).name(), cString());
  EXPECT_EQ(zorn::frame_to_matrix(backend->frame(5), 0).m[0][0], 1.0f);
  EXPECT_EQ(zorn::frame_to_matrix(backend->frame(0), 2).m[3][0], 0.0f);
}

// Every count, length, bone-table entry and used bone slot is checked against the file.
TEST(BackendTest, FilesThatLieAboutTheirContentsAreRefusedWithAReason) {
  const smf::Bytes good = smf::WriteSmf(OneMesh());
  const size_t node1 = 12 + 136 + 3;          // "n0" takes a 3-byte field
  const size_t frames = node1 + 136 + 3;      // F
  const size_t meshes = frames + 4 + 2 * 48;  // M
  const size_t mesh = meshes + 4;
  const size_t vertices = mesh + 4 + 5 + 4 + 6 + 4;  // V ("hull", "steel")
  const size_t vertex3 = vertices + 4 + 3 * 80;
  const size_t bones = vertices + 4 + 6 * 80;  // B
  ASSERT_EQ(good.size(), bones + 4 + 8);
  struct Case {
    const char* name;
    std::function<void(smf::Bytes&)> change;
    const char* problem;
  };
  const Case cases[] = {
      {"header only", [](smf::Bytes& b) { b.resize(11); }, "shorter than its header"},
      {"negative nodes", [](smf::Bytes& b) { PutInt(b, 8, -1); }, "negative node count"},
      {"huge node count", [](smf::Bytes& b) { PutInt(b, 8, 0x7FFFFFFF); }, "node"},
      {"negative name", [](smf::Bytes& b) { PutInt(b, 12, -4); }, "negative node name length"},
      {"name past the end", [](smf::Bytes& b) { PutInt(b, node1, 0x7FFFFF00); },
       "node records run past"},
      {"negative frames", [=](smf::Bytes& b) { PutInt(b, frames, -1); }, "negative frame count"},
      {"frames past the end", [=](smf::Bytes& b) { PutInt(b, frames, 0x7FFFFFFF); },
       "frame block runs past"},
      {"no mesh block", [=](smf::Bytes& b) { b.resize(meshes + 2); }, "no mesh block"},
      {"negative meshes", [=](smf::Bytes& b) { PutInt(b, meshes, -3); }, "negative mesh count"},
      {"meshes past the end", [=](smf::Bytes& b) { PutInt(b, meshes, 2); },
       "mesh records run past"},
      {"negative vertices", [=](smf::Bytes& b) { PutInt(b, vertices, -6); },
       "negative vertex count"},
      {"vertices past the end", [=](smf::Bytes& b) { PutInt(b, vertices, 0x7FFFFFFF); },
       "mesh records run past"},
      {"negative bones", [=](smf::Bytes& b) { PutInt(b, bones, -1); }, "negative bone count"},
      {"bones past the end", [=](smf::Bytes& b) { PutInt(b, bones, 3); }, "mesh records run past"},
      {"cut bone table", [](smf::Bytes& b) { b.resize(b.size() - 1); }, "mesh records run past"},
      {"entry past the nodes", [=](smf::Bytes& b) { PutInt(b, bones + 8, 2); }, "names no node"},
      {"negative entry", [=](smf::Bytes& b) { PutInt(b, bones + 4, -1); }, "names no node"},
      {"slot past the table", [=](smf::Bytes& b) { PutFloat(b, vertex3 + 48, 2.0f); },
       "bone slot names no bone-table entry"},
      {"negative slot", [=](smf::Bytes& b) { PutFloat(b, vertex3 + 52, -1.0f); },
       "bone slot names no bone-table entry"},
      // A slot beyond the range of positions is held at its end, which names no entry.
      {"slot beyond the positions", [=](smf::Bytes& b) { PutFloat(b, vertex3 + 48, 1e30f); },
       "bone slot names no bone-table entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    smf::Bytes bytes = good;
    c.change(bytes);
    const boost::shared_ptr<modeltest::backend_t> backend = Parse(bytes);
    EXPECT_FALSE(backend->is_valid());
    EXPECT_NE(backend->problem().find(c.problem), std::string::npos) << backend->problem();
    EXPECT_EQ(backend->node_count(), 0);
    EXPECT_EQ(backend->frame_count(), 0);
    EXPECT_EQ(backend->mesh_count(), 0);
  }
  // A slot whose weight is 0 is not used, whatever it holds; bytes after the last mesh
  // are not read.
  smf::Bytes unused = good;
  PutFloat(unused, vertex3 + 56, 99.0f);
  unused.push_back(0xEE);
  EXPECT_TRUE(Parse(unused)->is_valid()) << Parse(unused)->problem();
}

// The float at the offset of the bytes a backend reads.
float FloatAt(const boost::shared_ptr<modeltest::backend_t>& backend, size_t offset) {
  float value = 0.0f;
  std::memcpy(&value, backend->frame(0).bytes() + offset, sizeof(value));
  return value;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Exporters leave garbage in the fields the engine never reads and NaN normals on
// degenerate triangles. A float the model reads is held as the data readers hold theirs:
// NaN and the infinities become the field's fallback (1 on a matrix's diagonal, else 0),
// a finite value beyond the range of positions the nearer end, each replaced where it
// lies and counted. A float it does not read is left as it is and refuses nothing.
TEST(BackendTest, FloatsTheModelReadsAreHeldAndTheOthersAreLeftAlone) {
  using zorn::detail::skeletal_model::backend_t;
  const smf::Bytes good = smf::WriteSmf(OneMesh());
  const size_t attachment = 12 + 8 + 3;      // node 0, whose name takes a 3-byte field
  const size_t unread_matrix = 12 + 72 + 3;  // node 0's matrix that is not read
  const size_t frames = 12 + 2 * (136 + 3);  // F
  const size_t entry1 = frames + 4 + 48;     // frame 0 of node 1
  const size_t mesh = frames + 4 + 2 * 48 + 4;
  const size_t vertex0 = mesh + 4 + 5 + 4 + 6 + 4 + 4;  // "hull", "steel", unread, V
  const size_t vertex3 = vertex0 + 3 * 80;              // slots 0 and 1 used, 2 and 3 not
  using Reader = std::function<float(const backend_t&)>;
  auto matrix = [](int k) {
    return [k](const backend_t& b) { return b.node(0).attachment_matrix().m[k / 4][k % 4]; };
  };
  auto frame = [](int row, int column) {
    return [=](const backend_t& b) { return zorn::frame_to_matrix(b.frame(0), 1).m[row][column]; };
  };
  using zorn::detail::skeletal_model::vertex;
  using Group = float(vertex::*)[4];
  auto group = [](int index, Group part, int k) {
    return [=](const backend_t& b) { return (b.mesh(0).vertex_at(index).*part)[k]; };
  };
  struct Read {
    const char* where;
    size_t offset;
    float fallback;
    Reader read;
  };
  const Read read[] = {
      {"attachment diagonal", attachment, 1.0f, matrix(0)},
      {"attachment translation", attachment + 4 * 13, 0.0f, matrix(13)},
      {"frame diagonal", entry1 + 4 * 4, 1.0f, frame(1, 1)},
      {"frame rotation", entry1 + 4 * 7, 0.0f, frame(2, 1)},
      {"frame translation", entry1 + 4 * 11, 0.0f, frame(3, 2)},
      {"position x", vertex0, 0.0f, group(0, &vertex::position, 0)},
      {"position z", vertex0 + 8, 0.0f, group(0, &vertex::position, 2)},
      {"normal y", vertex0 + 16 + 4, 0.0f, group(0, &vertex::normal, 1)},
      {"normal z", vertex3 + 16 + 8, 0.0f, group(3, &vertex::normal, 2)},
      {"u", vertex3 + 32, 0.0f, group(3, &vertex::uv, 0)},
      {"v", vertex3 + 36, 0.0f, group(3, &vertex::uv, 1)},
      {"used weight", vertex3 + 64 + 4, 0.0f, group(3, &vertex::weights, 1)},
      {"unused weight", vertex3 + 64 + 12, 0.0f, group(3, &vertex::weights, 3)},
  };
  for (const Read& field : read) {
    for (const hostile::Float& value : hostile::Floats()) {
      SCOPED_TRACE(std::string(field.where) + " " + value.text);
      smf::Bytes bytes = good;
      // Beyond a float's range the file holds an infinity, which is what it can say.
      const float written = float(value.value);
      PutFloat(bytes, field.offset, written);
      const boost::shared_ptr<backend_t> backend = Parse(bytes);
      ASSERT_TRUE(backend->is_valid()) << backend->problem();
      const bool refused = hostile::Refused(double(written));
      const float expected = !std::isfinite(written) ? field.fallback
                             : refused
                                 ? float(written < 0 ? -checked::kFloatLimit : checked::kFloatLimit)
                                 : written;
      EXPECT_TRUE(SameBits(field.read(*backend), expected))
          << field.read(*backend) << " for " << expected;
      EXPECT_EQ(backend->held_floats().count, refused ? 1u : 0u);
      if (refused) {
        EXPECT_EQ(backend->held_floats().first_offset, field.offset);
        EXPECT_TRUE(SameBits(backend->held_floats().first_value, written));
      }
    }
  }

  // A used bone slot is read: NaN names the first entry of the bone table. A NaN weight
  // leaves its slot unused, whatever the slot holds.
  smf::Bytes slots = good;
  PutFloat(slots, vertex3 + 48, std::numeric_limits<float>::quiet_NaN());
  PutFloat(slots, vertex3 + 64 + 8, std::numeric_limits<float>::quiet_NaN());
  PutFloat(slots, vertex3 + 48 + 8, 9.0f);
  const boost::shared_ptr<backend_t> held = Parse(slots);
  ASSERT_TRUE(held->is_valid()) << held->problem();
  EXPECT_EQ(held->mesh(0).vertex_at(3).bones[0], 0.0f);
  EXPECT_EQ(held->mesh(0).vertex_at(3).weights[2], 0.0f);
  EXPECT_EQ(held->mesh(0).vertex_at(3).bones[2], 9.0f) << "an unused slot is left alone";
  EXPECT_EQ(held->held_floats().count, 2u);

  // Not read: the node's int32 and second matrix, the mesh's int32, the fourth float of a
  // position and of a normal, the last two texture coordinates, the slot of a weight of 0.
  const size_t unread[] = {12 + 4 + 3,         unread_matrix,        unread_matrix + 4 * 5,
                           unread_matrix + 60, mesh + 4 + 5 + 4 + 6, vertex0 + 12,
                           vertex0 + 16 + 12,  vertex0 + 32 + 8,     vertex0 + 32 + 12,
                           vertex3 + 48 + 12};
  for (const size_t offset : unread) {
    for (const hostile::Float& value : hostile::Floats()) {
      SCOPED_TRACE(std::to_string(offset) + " " + value.text);
      smf::Bytes bytes = good;
      PutFloat(bytes, offset, float(value.value));
      cDebugOutputCapture capture;
      const boost::shared_ptr<backend_t> backend = Parse(bytes);
      ASSERT_TRUE(backend->is_valid()) << backend->problem();
      EXPECT_EQ(backend->held_floats().count, 0u);
      EXPECT_TRUE(SameBits(FloatAt(backend, offset), float(value.value)));
      EXPECT_EQ(capture.GetText(), "");
    }
  }
}

}  // namespace
