/*
 * Turns a text description into a Model and a Model into the files of a model folder.
 * ParseDescription fills the Model statement by statement, with AddVertex and AddBox building the
 * triangles and RotationFrame the turning frames. WriteModelFolder then asks WriteModelXml,
 * WriteSmf and WritePng for each file's content in memory and stores it through WriteBytes. Nodes
 * are referred to by their index in the model's node list, while a vertex refers to its mesh's
 * bone table, which in turn holds those node indices. The content functions touch no files, so
 * they can be called on their own.
 */
#include "tools/SmfWriter.h"

#include <stb_image_write.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace smf {

namespace {

// Writes the low byte first whatever the machine's own byte order, so 258 becomes 02 01 00 00. The
// shifts work on an unsigned copy, which keeps negative values well defined.
void PutInt(Bytes& out, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

// Copies the float's bit pattern rather than converting its value, so 1.0 (0x3F800000) is stored
// as 00 00 80 3F. memcpy is the permitted way to read those bits; a pointer cast would break the
// aliasing rules.
void PutFloat(Bytes& out, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  PutInt(out, static_cast<int32_t>(bits));
}

template <size_t N>
void PutFloats(Bytes& out, const std::array<float, N>& values) {
  for (float value : values) PutFloat(out, value);
}

// A name in a field of the given length (0: the name and its zero byte); longer names
// are cut, the rest of the field is zeros.
void PutName(Bytes& out, const std::string& name, int32_t field) {
  // The length itself goes out before the characters. With field 0, "Beacon" gives length 7: six
  // letters and the zero byte.
  const int32_t length = field != 0 ? field : static_cast<int32_t>(name.size()) + 1;
  PutInt(out, length);
  // A name as long as the field or longer leaves no room for a zero byte: "Beacon" in a field of 4
  // is stored as "Beac".
  for (int32_t i = 0; i < length; ++i)
    out.push_back(i < static_cast<int32_t>(name.size()) ? static_cast<uint8_t>(name[i]) : 0);
}

std::string Number(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// Works one input character at a time, so the ampersand of an entity just added is not escaped
// again. The quote is included because the results are placed inside double-quoted attributes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The callback WritePng hands to stb_image_write; context is the Bytes that receives the file. It
// appends, so the result is right however many pieces the data comes in.
void AppendBytes(void* context, void* data, int size) {
  Bytes* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::array<float, 3> Cross(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::array<float, 3> Minus(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float Dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

struct Corner {
  std::array<float, 3> position;
  std::array<float, 2> uv;
  float upper;  // weight of the upper node
};

// Two triangles of a quad whose corners run round its face in either direction; the
// winding is chosen from the outward normal.
void AddQuad(Mesh& mesh, const Corner (&corners)[4], const std::array<float, 3>& outward,
             int lowerNode, int upperNode) {
  // Swapping the pointers b and d reverses the walk round the quad but keeps the diagonal a to c,
  // so the two triangles below need no second version. On a unit box's bottom cap, (b - a) x (c -
  // a) is (0, -1, 0), the same way as the outward normal, so the swap happens; on the top cap it
  // points against the normal and the order stays.
  const Corner* a = &corners[0];
  const Corner* b = &corners[1];
  const Corner* c = &corners[2];
  const Corner* d = &corners[3];
  // Front faces: (b - a) x (c - a) points into the model.
  if (Dot(Cross(Minus(b->position, a->position), Minus(c->position, a->position)), outward) > 0)
    std::swap(b, d);
  for (const Corner* corner : {a, b, c, a, c, d}) {
    std::vector<std::pair<int, float>> nodes;
    // With one node for both ends, a single full weight replaces two shares of the same node.
    if (lowerNode == upperNode) {
      nodes.emplace_back(lowerNode, 1.0f);
    } else {
      // Zero shares are left out, so they take no slot and do not bring a node into the bone
      // table. An upper weight of 0.25 gives 0.75 to the lower node and 0.25 to the upper; at 0 or
      // 1 just one node remains.
      if (corner->upper < 1.0f) nodes.emplace_back(lowerNode, 1.0f - corner->upper);
      if (corner->upper > 0.0f) nodes.emplace_back(upperNode, corner->upper);
    }
    AddVertex(mesh, corner->position, outward, corner->uv, nodes);
  }
}

// Accepts a plain file name only. Empty names, "." and ".." are refused as well, since the name is
// later joined to a folder path and has to name a file directly inside it.
bool IsFolderSeparatorFree(const std::string& file) {
  return !file.empty() && file.find('/') == std::string::npos &&
         file.find('\\') == std::string::npos && file != "." && file != "..";
}

// Replaces an existing file. The one check after the write also catches a failed open, because
// writing to a stream that did not open leaves it failed.
bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

Frame IdentityFrame() { return {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}; }

Matrix IdentityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Frame RotationFrame(int axis, float radians, const std::array<float, 3>& pivot) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  // Row-vector rotations, as the engine builds them: x' = x c - y s about z, and so on.
  float r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The two axes that turn, in cyclic order, let one formula serve all three cases. For z (axis 2)
  // they are 0 and 1, so a quarter turn takes (1, 0, 0) to (0, 1, 0).
  const int i = (axis + 1) % 3;
  const int j = (axis + 2) % 3;
  r[i][i] = c;
  r[i][j] = s;
  r[j][i] = -s;
  r[j][j] = c;
  Frame frame{};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) frame[row * 3 + column] = r[row][column];
  // p' = (p - pivot) R + pivot.
  for (int column = 0; column < 3; ++column) {
    // The translation is the pivot minus its rotated position, which makes the pivot map to
    // itself. With pivot (1, 0, 0) and a quarter turn about z, the rotated pivot is (0, 1, 0), so
    // the translation is (1, -1, 0).
    float moved = 0.0f;
    for (int row = 0; row < 3; ++row) moved += pivot[row] * r[row][column];
    frame[9 + column] = pivot[column] - moved;
  }
  return frame;
}

void AddVertex(Mesh& mesh, const std::array<float, 3>& position, const std::array<float, 3>& normal,
               const std::array<float, 2>& uv, const std::vector<std::pair<int, float>>& nodes) {
  Vertex vertex;
  // The fourth component is 1 for the position and 0 for the normal, so under a 4x4 row-vector
  // transform the translation moves the point but not the direction.
  vertex.position = {position[0], position[1], position[2], 1.0f};
  vertex.normal = {normal[0], normal[1], normal[2], 0.0f};
  vertex.uv = {uv[0], uv[1], 0.0f, 0.0f};
  // Pairs after the fourth are ignored; callers that want an error must check first, as
  // ParseDescription does. Weights are stored as given, without scaling them to a sum of 1.
  for (size_t slot = 0; slot < nodes.size() && slot < 4; ++slot) {
    size_t entry = 0;
    while (entry < mesh.bones.size() && mesh.bones[entry] != nodes[slot].first) ++entry;
    // The search stops at the table's size when the node is new, and that is exactly the index the
    // appended entry gets. In an empty mesh, a vertex on nodes 5 and 2 makes the table {5, 2} and
    // the slots 0 and 1.
    if (entry == mesh.bones.size()) mesh.bones.push_back(nodes[slot].first);
    vertex.bones[slot] = static_cast<float>(entry);
    vertex.weights[slot] = nodes[slot].second;
  }
  mesh.vertices.push_back(vertex);
}

void AddBox(Mesh& mesh, const std::array<float, 3>& low, const std::array<float, 3>& high,
            int segments, int lowerNode, int upperNode) {
  // Fewer than one segment would leave out the sides and, at zero, divide by zero if the loop ran.
  if (segments < 1) segments = 1;
  const float x0 = low[0], y0 = low[1], z0 = low[2];
  const float x1 = high[0], y1 = high[1], z1 = high[2];
  // The four sides, each as (corner at the low end, corner at the high end, normal),
  // walked round the box.
  struct Side {
    float ax, az, bx, bz;
    std::array<float, 3> outward;
  };
  const Side sides[4] = {{x0, z0, x1, z0, {0, 0, -1}},
                         {x1, z0, x1, z1, {1, 0, 0}},
                         {x1, z1, x0, z1, {0, 0, 1}},
                         {x0, z1, x0, z0, {-1, 0, 0}}};
  for (const Side& side : sides) {
    for (int s = 0; s < segments; ++s) {
      // Heights as fractions of the box: with 4 segments, s = 1 covers 0.25 to 0.5. One segment's
      // upper fraction is computed just like the next one's lower fraction, so neighbouring rings
      // meet without a gap. The fraction also serves as the upper node's weight, and one minus it
      // as v.
      const float t0 = float(s) / float(segments);
      const float t1 = float(s + 1) / float(segments);
      const float ya = y0 + (y1 - y0) * t0;
      const float yb = y0 + (y1 - y0) * t1;
      // Along the low edge and back along the high edge, so the corners run round the face as
      // AddQuad requires.
      const Corner corners[4] = {{{side.ax, ya, side.az}, {0.0f, 1.0f - t0}, t0},
                                 {{side.bx, ya, side.bz}, {1.0f, 1.0f - t0}, t0},
                                 {{side.bx, yb, side.bz}, {1.0f, 1.0f - t1}, t1},
                                 {{side.ax, yb, side.az}, {0.0f, 1.0f - t1}, t1}};
      AddQuad(mesh, corners, side.outward, lowerNode, upperNode);
    }
  }
  // The caps do not blend: the bottom has upper weight 0 and the top 1, matching the first and
  // last rings of the sides.
  const Corner bottom[4] = {{{x0, y0, z0}, {0, 0}, 0.0f},
                            {{x1, y0, z0}, {1, 0}, 0.0f},
                            {{x1, y0, z1}, {1, 1}, 0.0f},
                            {{x0, y0, z1}, {0, 1}, 0.0f}};
  AddQuad(mesh, bottom, {0, -1, 0}, lowerNode, upperNode);
  const Corner top[4] = {{{x0, y1, z0}, {0, 0}, 1.0f},
                         {{x1, y1, z0}, {1, 0}, 1.0f},
                         {{x1, y1, z1}, {1, 1}, 1.0f},
                         {{x0, y1, z1}, {0, 1}, 1.0f}};
  AddQuad(mesh, top, {0, 1, 0}, lowerNode, upperNode);
}

// Builds the binary in reading order: header, nodes, frames, meshes. Nothing is checked or
// corrected; each count comes from the size of its vector.
Bytes WriteSmf(const Model& model) {
  Bytes out = {'S', 'M', 'F', 0, model.major, model.minor, 0, 0};
  PutInt(out, static_cast<int32_t>(model.nodes.size()));
  for (const Node& node : model.nodes) {
    PutName(out, node.name, node.nameField);
    PutInt(out, node.unreadValue);
    PutFloats(out, node.attachment);
    PutFloats(out, node.unreadMatrix);
  }
  // Only the number of frames is stored, not the entries in each. A reader has to take that from
  // the node count, so a well-formed model needs one entry per node in every frame.
  PutInt(out, static_cast<int32_t>(model.frames.size()));
  for (const std::vector<Frame>& frame : model.frames)
    for (const Frame& entry : frame) PutFloats(out, entry);
  PutInt(out, static_cast<int32_t>(model.meshes.size()));
  for (const Mesh& mesh : model.meshes) {
    PutName(out, mesh.name, mesh.nameField);
    PutName(out, mesh.material, mesh.materialField);
    PutInt(out, mesh.unreadValue);
    PutInt(out, static_cast<int32_t>(mesh.vertices.size()));
    // Five groups of four floats, 80 bytes a vertex. Bone slots are written as floats too, while
    // the bone table after the vertices holds integers.
    for (const Vertex& vertex : mesh.vertices) {
      PutFloats(out, vertex.position);
      PutFloats(out, vertex.normal);
      PutFloats(out, vertex.uv);
      PutFloats(out, vertex.bones);
      PutFloats(out, vertex.weights);
    }
    PutInt(out, static_cast<int32_t>(mesh.bones.size()));
    for (int32_t bone : mesh.bones) PutInt(out, bone);
  }
  return out;
}

std::string WriteModelXml(const Model& model) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  xml << "<Model version=\"2\">\n";
  for (const Material& material : model.materials) {
    xml << "  <material name=\"" << Escaped(material.name) << "\"";
    if (!material.shader.empty()) xml << " shader=\"" << Escaped(material.shader) << "\"";
    xml << ">\n";
    // A null element name marks a colour the description did not set; the loop skips it, so no
    // element with zeros appears in its place.
    const std::pair<const char*, const std::array<float, 4>*> colours[] = {
        {material.hasDiffuse ? "diffuse" : nullptr, &material.diffuse},
        {material.hasAmbient ? "ambient" : nullptr, &material.ambient}};
    for (const auto& [element, colour] : colours) {
      if (!element) continue;
      xml << "    <" << element << " r=\"" << Number((*colour)[0]) << "\" g=\""
          << Number((*colour)[1]) << "\" b=\"" << Number((*colour)[2]) << "\" a=\""
          << Number((*colour)[3]) << "\"/>\n";
    }
    for (const Texture& texture : material.textures) {
      xml << "    <texture filename=\"" << Escaped(texture.file) << "\" type=\""
          << Escaped(texture.type) << "\"/>\n";
    }
    xml << "  </material>\n";
  }
  for (const Animation& animation : model.animations) {
    xml << "  <animation name=\"" << Escaped(animation.name) << "\" begin=\"" << animation.begin
        << "\" end=\"" << animation.end << "\"/>\n";
  }
  xml << "</Model>\n";
  return xml.str();
}

Bytes WritePng(const Image& image) {
  const int size = image.size;
  const int bands = image.bands < 1 ? 1 : image.bands;
  std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
  for (int y = 0; y < size; ++y) {
    // Integer division maps rows to bands even when the size is not a multiple of the band count.
    // The band limits round up to match it: with size 16 and 3 bands, the bands start at rows 0, 6
    // and 11.
    const int band = y * bands / size;
    const int bandTop = (band * size + bands - 1) / bands;
    const int bandBottom = ((band + 1) * size + bands - 1) / bands;
    // The darker edge is the last eighth of the band, rounded down. A 16-row band starting at row
    // 0 has it on rows 14 and 15; a band of fewer than 8 rows has none.
    const bool edge = y >= bandBottom - (bandBottom - bandTop) / 8;
    uint32_t colour = band % 2 == 0 ? image.first : image.second;
    for (int x = 0; x < size; ++x) {
      uint8_t* pixel = &pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
      for (int channel = 0; channel < 3; ++channel) {
        // Shifts of 16, 8 and 0 pick red, green and blue out of AARRGGBB. On an edge row
        // 0xFF804020 becomes 64, 32, 16; alpha stays 255, as only the colour channels are halved.
        const uint8_t value = uint8_t(colour >> (16 - 8 * channel));
        pixel[channel] = edge ? uint8_t(value / 2) : value;
      }
      pixel[3] = uint8_t(colour >> 24);
    }
  }
  Bytes out;
  stbi_write_png_to_func(AppendBytes, &out, size, size, 4, pixels.data(), size * 4);
  return out;
}

// Reads line by line and stops at the first error, leaving in the model whatever was read before
// it. Statements refer back to earlier ones: nodes must exist before they are named, and colours,
// textures, vertices and boxes go to the latest material or mesh.
bool ParseDescription(const std::string& text, Model& model, std::string& error) {
  model = Model();
  std::map<std::string, int> nodes;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // Returns false so that a branch can report and leave in one statement. It sees the line number
  // by reference, hence the current line.
  auto fail = [&](const std::string& message) {
    error = "line " + std::to_string(number) + ": " + message;
    return false;
  };
  auto node = [&](const std::string& name, int& index) {
    const auto found = nodes.find(name);
    if (found == nodes.end()) return false;
    index = found->second;
    return true;
  };
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so messages match the line numbers of
    // the text.
    ++number;
    const size_t comment = line.find('#');
    if (comment != std::string::npos) line.resize(comment);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    if (keyword == "model") {
      if (!(words >> model.name)) return fail("model needs a name");
    } else if (keyword == "node") {
      Node made;
      if (!(words >> made.name)) return fail("node needs a name");
      if (nodes.count(made.name)) return fail("node " + made.name + " twice");
      float value = 0.0f;
      // Numbers overwrite the identity matrix from the start, so a node without numbers keeps the
      // identity, and 12 numbers leave the last row at 0 0 0 1.
      for (size_t i = 0; words >> value; ++i) {
        if (i >= 16) return fail("an attachment matrix has 16 numbers");
        made.attachment[i] = value;
      }
      // The size before the push is the index the new node will have.
      nodes[made.name] = static_cast<int>(model.nodes.size());
      model.nodes.push_back(made);
      // Frames made earlier get a resting entry for the new node. Without it, frames[f][n] would
      // be out of range for nodes declared after the frames statement.
      for (std::vector<Frame>& frame : model.frames) frame.push_back(IdentityFrame());
    } else if (keyword == "frames") {
      int count = 0;
      if (!(words >> count) || count < 0 || count > 100000) return fail("frames needs a count");
      // Replaces all frames, so a later frames statement discards earlier frame and turn entries.
      // Those statements therefore belong after it.
      model.frames.assign(size_t(count), std::vector<Frame>(model.nodes.size(), IdentityFrame()));
    } else if (keyword == "frame") {
      int index = 0;
      std::string name;
      int n = 0;
      Frame frame{};
      if (!(words >> index >> name)) return fail("frame needs a frame and a node");
      if (index < 0 || size_t(index) >= model.frames.size()) return fail("no such frame");
      if (!node(name, n)) return fail("no node " + name);
      // The numbers go into a local frame first, so a short line leaves the model's entry as it
      // was.
      for (float& value : frame)
        if (!(words >> value)) return fail("a frame entry has 12 numbers");
      model.frames[size_t(index)][size_t(n)] = frame;
    } else if (keyword == "turn") {
      std::string name, axis;
      float degrees = 0.0f;
      std::array<float, 3> pivot{};
      int n = 0;
      if (!(words >> name >> axis >> degrees >> pivot[0] >> pivot[1] >> pivot[2]))
        return fail("turn needs a node, an axis, degrees and a pivot");
      if (!node(name, n)) return fail("no node " + name);
      if (axis != "x" && axis != "y" && axis != "z") return fail("the axis is x, y or z");
      const int count = static_cast<int>(model.frames.size());
      for (int f = 0; f < count; ++f) {
        // One full sine wave over the frames: with 4 frames and 30 degrees the angles are about 0,
        // 30, 0 and -30, and the step after the last frame leads back to the first. With no frames
        // the loop does not run, so there is no division by zero.
        const float angle = degrees * std::sin(6.28318531f * float(f) / float(count));
        // The axis letter becomes 0, 1 or 2 by its distance from 'x'. The whole entry is replaced,
        // so the last turn or frame statement for a node and frame wins.
        model.frames[size_t(f)][size_t(n)] =
            RotationFrame(axis[0] - 'x', angle * 3.14159265f / 180.0f, pivot);
      }
    } else if (keyword == "material") {
      Material made;
      if (!(words >> made.name)) return fail("material needs a name");
      // The shader is optional: when the word is missing the string stays empty and the XML gets
      // no shader attribute.
      words >> made.shader;
      model.materials.push_back(made);
    } else if (keyword == "diffuse" || keyword == "ambient") {
      if (model.materials.empty()) return fail(keyword + " before any material");
      Material& material = model.materials.back();
      std::array<float, 4>& colour = keyword == "diffuse" ? material.diffuse : material.ambient;
      for (float& value : colour)
        if (!(words >> value)) return fail(keyword + " needs four numbers");
      (keyword == "diffuse" ? material.hasDiffuse : material.hasAmbient) = true;
    } else if (keyword == "texture") {
      Texture made;
      if (model.materials.empty()) return fail("texture before any material");
      if (!(words >> made.type >> made.file)) return fail("texture needs a type and a file");
      model.materials.back().textures.push_back(made);
    } else if (keyword == "image") {
      Image made;
      // The switch to hexadecimal comes after the size and the bands, so those two are still read
      // as decimal.
      if (!(words >> made.file >> made.size >> made.bands >> std::hex >> made.first >> made.second))
        return fail("image needs a file, a size, bands and two colours");
      if (!IsFolderSeparatorFree(made.file)) return fail("an image file is a plain name");
      // WritePng divides by the size, so zero must not reach it. The upper limit keeps the pixel
      // buffer to 64 MiB (4096 x 4096 x 4).
      if (made.size < 1 || made.size > 4096 || made.bands < 1)
        return fail("image size 1 to 4096, at least one band");
      model.images.push_back(made);
    } else if (keyword == "mesh") {
      Mesh made;
      if (!(words >> made.name >> made.material)) return fail("mesh needs a name and a material");
      model.meshes.push_back(made);
    } else if (keyword == "vertex") {
      if (model.meshes.empty()) return fail("vertex before any mesh");
      std::array<float, 3> position{}, normal{};
      std::array<float, 2> uv{};
      if (!(words >> position[0] >> position[1] >> position[2] >> normal[0] >> normal[1] >>
            normal[2] >> uv[0] >> uv[1]))
        return fail("vertex needs a position, a normal and texture coordinates");
      std::vector<std::pair<int, float>> weights;
      std::string name;
      float weight = 0.0f;
      while (words >> name >> weight) {
        int n = 0;
        if (!node(name, n)) return fail("no node " + name);
        weights.emplace_back(n, weight);
      }
      // Checked before AddVertex, which would silently drop the fifth node and later ones.
      if (weights.empty() || weights.size() > 4) return fail("a vertex has 1 to 4 nodes");
      AddVertex(model.meshes.back(), position, normal, uv, weights);
    } else if (keyword == "box") {
      if (model.meshes.empty()) return fail("box before any mesh");
      std::array<float, 3> low{}, high{};
      int segments = 0;
      std::string lower, upper;
      if (!(words >> low[0] >> low[1] >> low[2] >> high[0] >> high[1] >> high[2] >> segments >>
            lower >> upper))
        return fail("box needs two corners, segments and two nodes");
      int lowerNode = 0, upperNode = 0;
      if (!node(lower, lowerNode)) return fail("no node " + lower);
      if (!node(upper, upperNode)) return fail("no node " + upper);
      // AddBox would quietly raise a count below 1; a description gets an error instead. At 64
      // segments a box has 1548 vertices.
      if (segments < 1 || segments > 64) return fail("segments 1 to 64");
      AddBox(model.meshes.back(), low, high, segments, lowerNode, upperNode);
    } else if (keyword == "animation") {
      Animation made;
      if (!(words >> made.name >> made.begin >> made.end))
        return fail("animation needs a name, a begin and an end");
      model.animations.push_back(made);
    } else {
      return fail("unknown keyword " + keyword);
    }
  }
  // Checked after the last line because the model statement may stand anywhere. The name becomes
  // part of two file paths, so it must be a plain file name.
  if (model.name.empty() || !IsFolderSeparatorFree(model.name)) {
    error = "the description names no model (model <name>)";
    return false;
  }
  return true;
}

// Writes the XML, then the binary, then the images, and stops at the first failure; files already
// written stay in the folder.
bool WriteModelFolder(const Model& model, const std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  const fs::path root(folder);
  fs::create_directories(root / "models", code);
  if (!model.images.empty()) fs::create_directories(root / "textures", code);
  if (code) {
    error = "cannot make the folders of " + folder + ": " + code.message();
    return false;
  }
  const std::string xml = WriteModelXml(model);
  if (!WriteBytes(root / (model.name + ".xml"), Bytes(xml.begin(), xml.end()), error) ||
      !WriteBytes(root / "models" / (model.name + ".smf"), WriteSmf(model), error))
    return false;
  for (const Image& image : model.images)
    if (!WriteBytes(root / "textures" / image.file, WritePng(image), error)) return false;
  return true;
}

}  // namespace smf
