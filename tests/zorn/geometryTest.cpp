/*
 * Checks vertex buffers and the vertex declarations that a geometry builds from its elements.
 * Tests add elements with a type, offset and slot, call update_(), then read the resulting
 * Direct3D declaration back through Declared(). The fixture's null device stands in for Direct3D
 * and records calls as text, so arguments can be compared exactly. Misuse is checked through
 * captured debug output, along with the state left behind.
 */
#include "zorn/geometry.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/vertex_buffer.h"

namespace {

using zorn::stream_type;

// The declaration's elements without the end marker, as (stream, offset, usage).
std::vector<std::tuple<int, int, int>> Declared(const zorn::geometry_impl& geometry) {
  std::vector<std::tuple<int, int, int>> out;
  IDirect3DVertexDeclaration9* declaration = geometry.declaration();
  // Without a declaration the list stays empty, so a comparison with expected elements fails
  // instead of crashing.
  if (!declaration) return out;
  UINT count = 0;
  // The first call, given no array, only asks for the number of elements; the second fills an
  // array of that size. The count includes the end marker, which the loop below leaves out.
  declaration->GetDeclaration(nullptr, &count);
  std::vector<D3DVERTEXELEMENT9> elements(count);
  declaration->GetDeclaration(elements.data(), &count);
  for (const D3DVERTEXELEMENT9& e : elements) {
    if (e.Stream == 0xFF) {
      EXPECT_EQ(e.Type, D3DDECLTYPE_UNUSED);
      break;
    }
    EXPECT_EQ(e.Type, D3DDECLTYPE_FLOAT4);
    out.emplace_back(e.Stream, e.Offset, e.Usage);
  }
  return out;
}

class GeometryTest : public ::testing::Test {
 protected:
  // A new device for each test, made before the body runs, so recorded calls do not carry over
  // from one test to the next.
  zorntest::NullDevice m_device;
};

TEST_F(GeometryTest, VertexBufferIsManagedAndLocksWithFlagsZero) {
  boost::shared_ptr<zorn::vertex_buffer> buffer = zorn::create_vertex_buffer(0, 1, 96);
  EXPECT_EQ(m_device.Calls("CreateVertexBuffer"),
            std::vector<std::string>{"CreateVertexBuffer(96,0x8,0x0,1)"});
  // Drops the creation record; the lines after it look only at locking.
  m_device.ClearCalls();
  EXPECT_NE(buffer->lock(0x2000), nullptr);
  buffer->unlock();
  EXPECT_NE(buffer->lock(16, 32, 0x2000), nullptr);
  buffer->unlock();
  // Both locks pass 0x2000, yet the device sees 0x0: the caller's flags are dropped. The lock
  // without a range covers the whole buffer, from 0 for 96 bytes.
  EXPECT_EQ(m_device.Calls("Lock"),
            (std::vector<std::string>{"Lock(0,96,0x0)", "Lock(16,32,0x0)"}));
}

TEST_F(GeometryTest, LockGuardsReportAndCarryOn) {
  boost::shared_ptr<zorn::vertex_buffer> buffer = zorn::create_vertex_buffer(0, 1, 16);
  cDebugOutputCapture capture;
  buffer->unlock();
  EXPECT_TRUE(capture.Contains("Cant unlock an already unlocked buffer"));
  ASSERT_NE(buffer->lock(0), nullptr);
  // The second lock is reported but still reaches the device, which is why two Lock calls are
  // expected below.
  buffer->lock(0);
  EXPECT_TRUE(capture.Contains("Good sir, you're trying to lock an already locked buffer"));
  EXPECT_EQ(m_device.Calls("Lock").size(), 2u);
}

TEST_F(GeometryTest, FailedCreationReportsAndLocksToNull) {
  cDebugOutputCapture capture;
  // A size of 0 makes the creation fail. The caller still gets a buffer object, but one without a
  // Direct3D buffer, so lock() gives null and unlock() must cope with that as well.
  boost::shared_ptr<zorn::vertex_buffer> buffer = zorn::create_vertex_buffer(0, 1, 0);
  EXPECT_TRUE(capture.Contains(
      "vertex_buffer::create_device: CreateVertexBuffer failed with D3DERR_INVALIDCALL, and size: "
      "0"));
  EXPECT_EQ(buffer->d3d_buffer(), nullptr);
  EXPECT_EQ(buffer->lock(0), nullptr);
  buffer->unlock();
}

TEST_F(GeometryTest, DeclarationStreamsFollowTheTypeOrderNotTheSlots) {
  struct Case {
    const char* name;
    std::vector<std::tuple<stream_type, int, int>> elements;  // type, offset, slot
    std::vector<std::tuple<int, int, int>> declared;          // stream, offset, usage
  };
  // Streams are numbered by the sorted order of the types, whatever the order of adding or the
  // slot. In the second case the normal is added last but becomes stream 1, ahead of the texture
  // coordinates. In the last case 0x10008 becomes 8, because the element's offset field has 16
  // bits.
  const Case cases[] = {
      {"position and normal",
       {{stream_type::position, 0, 0}, {stream_type::normal, 0, 1}},
       {{0, 0, D3DDECLUSAGE_POSITION}, {1, 0, D3DDECLUSAGE_NORMAL}}},
      {"texture coordinates added before the normal",
       {{stream_type::position, 0, 0},
        {stream_type::texture_coordinates, 0, 2},
        {stream_type::normal, 0, 1}},
       {{0, 0, D3DDECLUSAGE_POSITION}, {1, 0, D3DDECLUSAGE_NORMAL}, {2, 0, D3DDECLUSAGE_TEXCOORD}}},
      {"the skinned model's five streams",
       {{stream_type::position, 0, 0},
        {stream_type::normal, 0, 1},
        {stream_type::texture_coordinates, 0, 2},
        {stream_type::blend_weight, 0, 3},
        {stream_type::blend_indices, 0, 4}},
       {{0, 0, D3DDECLUSAGE_POSITION},
        {1, 0, D3DDECLUSAGE_BLENDWEIGHT},
        {2, 0, D3DDECLUSAGE_BLENDINDICES},
        {3, 0, D3DDECLUSAGE_NORMAL},
        {4, 0, D3DDECLUSAGE_TEXCOORD}}},
      {"offsets keep their low 16 bits, tangents declare TANGENT",
       {{stream_type::tangent, 0x10008, 0}},
       {{0, 8, D3DDECLUSAGE_TANGENT}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::shared_ptr<zorn::geometry_impl> geometry = zorn::create_geometry();
    for (const auto& [type, offset, slot] : c.elements) geometry->add_element(type, offset, slot);
    geometry->update_();
    EXPECT_EQ(Declared(*geometry), c.declared);
  }
}

TEST_F(GeometryTest, SkinnedLayoutReadsSlotsInTypeOrder) {
  boost::shared_ptr<zorn::geometry_impl> geometry = zorn::create_geometry();
  const stream_type bySlot[] = {stream_type::position, stream_type::normal,
                                stream_type::texture_coordinates, stream_type::blend_weight,
                                stream_type::blend_indices};
  for (int slot = 0; slot < 5; ++slot) geometry->add_element(bySlot[slot], 0, slot);
  std::vector<int> slots;
  // elements() iterates in type order, so the position in this list is the stream number and the
  // value is the slot that feeds it. Stream 1 is blend_weight, added with slot 3, which gives 0,
  // 3, 4, 1, 2.
  for (const auto& [type, element] : geometry->elements()) slots.push_back(element.slot);
  EXPECT_EQ(slots, (std::vector<int>{0, 3, 4, 1, 2}));
}

TEST_F(GeometryTest, UnusedAndUnknownStreamTypesAreReportedAndDeclaredAsPositions) {
  boost::shared_ptr<zorn::geometry_impl> geometry = zorn::create_geometry();
  geometry->add_element(stream_type::unused, 4, 0);
  // A value outside the valid types, to reach the branch for unknown ones.
  geometry->add_element(static_cast<stream_type>(9), 0, 1);
  cDebugOutputCapture capture;
  geometry->update_();
  EXPECT_TRUE(zorntest::InOrder(
      capture.GetText(), {"i->first != stream_type::unused",
                          "geometry::update_(): 'unused' stream found. this is terrible news.",
                          "geometry::update_: not a valid stream_type",
                          "geometry::update_: not a valid stream_type"}));
  // Both elements are kept despite the reports, each with its own stream and offset: 4 for the
  // first and 0 for the second.
  EXPECT_EQ(Declared(*geometry),
            (std::vector<std::tuple<int, int, int>>{{0, 4, D3DDECLUSAGE_POSITION},
                                                    {1, 0, D3DDECLUSAGE_POSITION}}));
}

TEST_F(GeometryTest, SlotsOutsideTheEightAreRefused) {
  boost::shared_ptr<zorn::geometry_impl> geometry = zorn::create_geometry();
  boost::shared_ptr<zorn::vertex_buffer> buffer = zorn::create_vertex_buffer(0, 1, 16);
  cDebugOutputCapture capture;
  geometry->set_stream(8, buffer, 16);
  geometry->set_stream(-1, buffer, 16);
  geometry->add_element(stream_type::position, 0, 8);
  // One assertion for each refused call: slot 8, slot -1 and the element with slot 8. The count
  // must still be 3 after slot 7, the last valid one, is used.
  EXPECT_EQ(capture.CountAsserts(), 3);
  EXPECT_TRUE(geometry->elements().empty());
  geometry->set_stream(7, buffer, 16);
  EXPECT_EQ(geometry->stream(7).buffer, buffer);
  EXPECT_EQ(geometry->stream(7).stride, 16);
  EXPECT_EQ(capture.CountAsserts(), 3);
}

// Uses no fixture, because GeometryTest would keep a device alive for the whole test. Here the
// device exists only inside the inner block.
TEST(GeometryWithoutDeviceTest, UpdateKeepsThePreviousDeclaration) {
  boost::shared_ptr<zorn::geometry_impl> geometry = zorn::create_geometry();
  {
    zorntest::NullDevice device;
    geometry->add_element(stream_type::position, 0, 0);
    geometry->update_();
    ASSERT_NE(geometry->declaration(), nullptr);
  }
  IDirect3DVertexDeclaration9* before = geometry->declaration();
  geometry->add_element(stream_type::normal, 0, 1);
  // With no device there is nothing to create a declaration with, so the added normal must not
  // cost the geometry the one it already has. Only the pointers are compared.
  geometry->update_();
  EXPECT_EQ(geometry->declaration(), before);
}

}  // namespace
