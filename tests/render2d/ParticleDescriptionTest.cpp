/*
 * Checks how a particle XML file becomes a ParticleDescription. The tests write small files into a
 * scratch folder, call xReadParticleFile on them and compare the fields, covering defaults, the
 * effect of element order, refused texture names, the bound on collision planes and extreme float
 * values. EveryFloatAttribute builds the text for the float cases and FloatFields gathers what the
 * reader made of it, so these two and kFloatAttributes have to change together. The last test goes
 * one step further with the same text: the renderer loads it, creates a system from it, then
 * updates and draws that system.
 */
#include "render2d/ParticleDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "render2d/ParticleSystem.h"
#include "tests/render2d/ParticleTestSupport.h"
#include "tests/support/HostileFloats.h"
#include "zorn/camera.h"

using orin::math::vector3f;
using orin::math::vector4f;

namespace {

// The reader alone, without a device: files in a scratch folder.
class ParticleDescriptionTest : public ::testing::Test {
 protected:
  // Reads "Particles/test.xml" written from the elements.
  ParticleDescription Read(const std::string& elements, bool expected = true) {
    particletest::WriteParticleFile("test.xml", elements);
    ParticleDescription d;
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a description. After a mismatch the caller still receives d and goes on to
    // check it.
    EXPECT_EQ(xReadParticleFile(u"Particles/test.xml", d), expected) << elements;
    return d;
  }

  zorntest::ScratchFolder m_folder;
};

TEST_F(ParticleDescriptionTest, AWholeFileSetsEveryField) {
  particletest::WriteParticleFile("fire.xml", particletest::kEveryElement,
                                  particletest::kEveryRootAttribute);
  ParticleDescription d;
  ASSERT_TRUE(xReadParticleFile(u"Particles/fire.xml", d));
  // The lambdas hold d by reference and run in the loop at the end, so a wrong group is reported
  // by its name and the groups after it are still checked.
  const std::vector<std::pair<const char*, std::function<bool()>>> fields = {
      {"name", [&] { return d.name == cString(u"fire.xml"); }},
      {"filename", [&] { return d.filename == cString(u"Particles/fire.xml"); }},
      {"texture", [&] { return d.texture == cString(u"Particles/spark.png"); }},
      {"lifetime, radius", [&] { return d.lifetimeMS == 5000 && d.gridRadius == 7; }},
      {"Number",
       [&] {
         return d.maxParticles == 40 && d.numToRelease == 3 && d.releaseInterval == 50 &&
                d.lifeCycle == 900 && d.totalParticles == 120 && d.prepopulate;
       }},
      {"Graphics",
       [&] {
         return d.size == 0.5f && d.colour == vector4f(1, 0.5f, 0.25f, 0.75f) &&
                d.colourVariation == vector4f(0.1f, 0.2f, 0.3f, 0.4f) && !d.additiveBlend;
       }},
      {"Animation",
       [&] {
         // Both switches follow from comparing the target with the Graphics values: size 0.1
         // against 0.5, and colour (0, 0, 0, 0) against (1, 0.5, 0.25, 0.75).
         return d.targetSize == 0.1f && d.animateSize &&
                d.rgbaTargetColor == vector4f(0, 0, 0, 0) && d.animateColor &&
                d.animationStart == 200;
       }},
      {"Position",
       [&] {
         // The axis switches are lopsided on purpose of the check: X is off here and Z is off for
         // the velocity, so reading the axes in reverse, or one element's switches into the other,
         // fails.
         return d.position == vector3f(1, 2, 3) && d.offsetVariation == 0.05f &&
                d.perimeterPosition && d.positionPlanar && !d.positionPlanarX &&
                d.positionPlanarY && d.positionPlanarZ;
       }},
      {"AnimPosition",
       [&] {
         return d.animatePosition && d.animatedPosition == vector3f(4, 5, 6) &&
                d.animatedPositionVariation == 0.5f && d.animatePositionStart == 100 &&
                d.animatePositionEnd == 700;
       }},
      {"Velocity",
       [&] {
         return d.velocity == vector3f(0.1f, -0.2f, 0.3f) && d.velocityVariation == 0.4f &&
                d.velocityPlanar && d.velocityPlanarX && d.velocityPlanarY && !d.velocityPlanarZ;
       }},
      {"Shape", [&] { return d.steps == 3; }},
      {"Spiral",
       [&] {
         return d.spiral && d.spiralHeight == 2 && d.spiralStartRadius == 1 &&
                d.spiralEndRadius == 3 && d.spiralCycles == 4;
       }},
      {"Circle", [&] { return d.circle && d.circleRadius == 5 && d.circleCycles == 6; }},
      {"Gravity", [&] { return d.gravity == vector3f(0, -9.5f, 0); }},
      {"Forces", [&] { return d.resistance && d.wind; }},
      {"AngularVelocity",
       [&] {
         return d.angularVelocity == 1.5f && d.angularVelocityVariation == 0.25f &&
                d.angularVelocityDrag == 0.125f && d.followVelocity;
       }},
      {"CycleFrame", [&] { return d.numFrames == 16 && d.fps == 12.0f; }},
      {"Collision",
       [&] {
         // The size comes first so that && stops before indexing an empty vector.
         return d.collisionPlanes.size() == 1 &&
                d.collisionPlanes[0]->point == vector3f(0, -1, 0) &&
                d.collisionPlanes[0]->normal == vector3f(0, 1, 0) &&
                d.collisionPlanes[0]->bounceFactor == 0.5f &&
                d.collisionPlanes[0]->result == CollisionPlane::Stick;
       }},
  };
  for (const auto& field : fields) EXPECT_TRUE(field.second()) << field.first;
}

// Elements are applied in file order, which the two Animation cases depend on. With Animation
// first, its target of size 0 and colour (1, 1, 1, 1) equals the defaults, so neither switch comes
// on. With Graphics first, size 2 and red 0.5 are already stored, the same target differs from
// them, and both come on.
TEST_F(ParticleDescriptionTest, TheReadersExamples) {
  struct Case {
    const char* what;
    std::string elements;
    std::function<bool(const ParticleDescription&)> holds;
  } cases[] = {
      {"defaults", "",
       [](const ParticleDescription& d) {
         // An empty element list is still a readable file, so these are the values a description
         // keeps when no element touches them.
         return d.fps == 20.0f && d.numFrames == 1 && d.numToRelease == 1 && d.steps == 1 &&
                d.additiveBlend && d.colour == vector4f(1, 1, 1, 1) && !d.prepopulate &&
                d.collisionPlanes.empty();
       }},
      {"Graphics without colour is (0, 0, 0, 0)", "<Graphics size=\"1\"/>",
       [](const ParticleDescription& d) {
         // Once the element is present, a missing colour attribute counts as 0 and replaces the
         // default white. The blend mode differs: when missing, it keeps its default.
         return d.colour == vector4f(0, 0, 0, 0) && d.additiveBlend;
       }},
      {"Animation before Graphics compares with the defaults",
       "<Animation size=\"0\" r=\"1\" g=\"1\" b=\"1\" a=\"1\"/><Graphics size=\"2\" r=\"0.5\"/>",
       [](const ParticleDescription& d) { return !d.animateSize && !d.animateColor; }},
      {"Animation after Graphics compares with its values",
       "<Graphics size=\"2\" r=\"0.5\"/><Animation size=\"0\" r=\"1\" g=\"1\" b=\"1\" a=\"1\"/>",
       [](const ParticleDescription& d) { return d.animateSize && d.animateColor; }},
      {"prepopulate is exactly on", "<Number prepopulate=\"On\"/>",
       [](const ParticleDescription& d) { return !d.prepopulate; }},
      {"planar is on in any case", "<Position planar=\"On\"/>",
       [](const ParticleDescription& d) { return d.positionPlanar; }},
      {"planes 101", "<Position planes=\"101\"/>",
       [](const ParticleDescription& d) {
         // The characters stand for X, Y and Z from left to right: "101" gives X on, Y off, Z on.
         return d.positionPlanarX && !d.positionPlanarY && d.positionPlanarZ;
       }},
      {"planes 1", "<Velocity planes=\"1\"/>",
       [](const ParticleDescription& d) {
         // A short text is read from the left and the axes it does not reach are off, so "1" means
         // X and not Z.
         return d.velocityPlanarX && !d.velocityPlanarY && !d.velocityPlanarZ;
       }},
      {"a later element overwrites", "<Shape steps=\"4\"/><Shape steps=\"2\"/>",
       [](const ParticleDescription& d) { return d.steps == 2; }},
      {"element names are case-sensitive", "<shape steps=\"4\"/><Unknown/>",
       [](const ParticleDescription& d) { return d.steps == 1; }},
      {"missing switches leave Forces as they were",
       "<Forces wind=\"on\"/><Forces airresistance=\"on\"/>",
       [](const ParticleDescription& d) { return d.wind && d.resistance; }},
      {"three planes in order, other children ignored",
       "<Collision><Plane py=\"1\" result=\"RECYCLE\"/><Wall/><Plane py=\"2\" result=\"bounce\"/>"
       "<Plane py=\"3\" result=\"Stick\"/></Collision>",
       [](const ParticleDescription& d) {
         // Wall takes no slot: the plane after it is at index 1. The three results are written in
         // upper, lower and mixed case, and all are recognised.
         return d.collisionPlanes.size() == 3 && d.collisionPlanes[0]->point.y == 1 &&
                d.collisionPlanes[0]->result == CollisionPlane::Recycle &&
                d.collisionPlanes[1]->point.y == 2 &&
                d.collisionPlanes[1]->result == CollisionPlane::Bounce &&
                d.collisionPlanes[2]->result == CollisionPlane::Stick;
       }},
      {"values are stored as read",
       "<Number max=\"-5\" life=\"2000000000\"/><CycleFrame num_frames=\"0\"/>",
       [](const ParticleDescription& d) {
         // Integers get no range check from the reader, unlike the floats further down. Code that
         // uses a description has to cope with a negative maximum or zero frames itself.
         return d.maxParticles == -5 && d.lifeCycle == 2000000000 && d.numFrames == 0;
       }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.holds(Read(c.elements))) << c.what;
}

TEST_F(ParticleDescriptionTest, FilesWithoutATextureInsideTheDataFoldersAreRefused) {
  // The last row is the counterpart to the refusals: a relative name in a subfolder is accepted.
  // The test writes no image there, so the name is what gets judged. The first row has no texture
  // attribute at all, which is refused as well.
  const struct {
    const char* root;
    bool read;
  } cases[] = {
      {"<Particle lifetime=\"5\"><Number max=\"4\"/></Particle>", false},
      {"<Particle texture=\"/etc/passwd\"/>", false},
      {"<Particle texture=\"C:/textures/spark.png\"/>", false},
      {"<Particle texture=\"\\\\abs\\\\spark.png\"/>", false},
      {"<NotParticle texture=\"spark.png\"/>", false},
      {"not XML at all", false},
      {"<Particle texture=\"sub/spark.png\"/>", true},
  };
  for (const auto& c : cases) {
    // Written directly instead of through WriteParticleFile, because the root element itself is
    // what varies here.
    zorntest::WriteFile("Particles/test.xml", c.root);
    ParticleDescription d;
    cDebugOutputCapture capture;
    EXPECT_EQ(xReadParticleFile(u"Particles/test.xml", d), c.read) << c.root;
  }
  ParticleDescription d;
  EXPECT_FALSE(xReadParticleFile(u"Particles/missing.xml", d));
}

TEST_F(ParticleDescriptionTest, CollisionPlanesAreBounded) {
  std::string planes;
  for (int i = 0; i < kMaxCollisionPlanes + 10; ++i) planes += "<Plane/>";
  cDebugOutputCapture capture;
  // Ten planes too many do not make the file unreadable: Read expects success, and the surplus is
  // dropped with a message. The capture has to exist before this call to catch that message.
  const ParticleDescription d = Read("<Collision>" + planes + "</Collision>");
  EXPECT_EQ(d.collisionPlanes.size(), size_t(kMaxCollisionPlanes));
  EXPECT_TRUE(capture.Contains("collision planes"));
}

// Every float attribute of a particle file, with the value text in place of each "V".
std::string EveryFloatAttribute(const std::string& v) {
  // The integer attributes and switches keep ordinary values, so a system made from this text
  // still releases particles, and only the floats are put to the test.
  std::string text =
      R"(<Number max="50" release="5" life="1000" interval="10"/>
         <Graphics size="V" r="V" g="V" b="V" a="V" rvar="V" gvar="V" bvar="V" avar="V"/>
         <Animation size="V" r="V" g="V" b="V" a="V"/>
         <Position x="V" y="V" z="V" var="V"/>
         <AnimPosition x="V" y="V" z="V" var="V" start="0" end="500"/>
         <Velocity x="V" y="V" z="V" var="V"/>
         <Spiral height="V" startradius="V" endradius="V" cycles="V"/>
         <Circle radius="V" cycles="V"/>
         <Gravity x="V" y="V" z="V"/>
         <Forces airresistance="on" wind="on"/>
         <AngularVelocity z="V" var="V" drag="V"/>
         <CycleFrame num_frames="4" fps="V"/>
         <Collision><Plane px="V" py="V" pz="V" nx="V" ny="V" nz="V" bouncefactor="V"/></Collision>)";
  // The quotes are part of the search because a bare V also occurs in names such as Velocity. The
  // search resumes at the replaced spot, so v must not be "V" itself, or the loop would never end.
  for (size_t at = text.find("\"V\""); at != std::string::npos; at = text.find("\"V\"", at))
    text.replace(at, 3, "\"" + v + "\"");
  return text;
}
// The number of "V" places above: Graphics 9, Animation 5, Position, AnimPosition, Velocity and
// Spiral 4 each, Circle 2, Gravity 3, AngularVelocity 3, CycleFrame 1, Plane 7. FloatFields
// reaches the same sum as 15 + 3 x 4 + 4 x 3 + 7.
constexpr int kFloatAttributes = 46;

// The float fields a particle file sets.
std::vector<float> FloatFields(const ParticleDescription& d) {
  // The order gives meaning to the "field" number in a failure: 0 to 14 are these scalars, 15 to
  // 26 the colours, 27 to 38 the vectors, and 39 onwards the plane. Field 15, for example, is
  // colour.x.
  std::vector<float> fields = {d.size,
                               d.targetSize,
                               d.offsetVariation,
                               d.animatedPositionVariation,
                               d.velocityVariation,
                               d.spiralHeight,
                               d.spiralStartRadius,
                               d.spiralEndRadius,
                               d.spiralCycles,
                               d.circleRadius,
                               d.circleCycles,
                               d.angularVelocity,
                               d.angularVelocityVariation,
                               d.angularVelocityDrag,
                               d.fps};
  for (const vector4f& c : {d.colour, d.colourVariation, d.rgbaTargetColor})
    fields.insert(fields.end(), {c.x, c.y, c.z, c.w});
  for (const vector3f& v : {d.position, d.animatedPosition, d.velocity, d.gravity})
    fields.insert(fields.end(), {v.x, v.y, v.z});
  for (const boost::shared_ptr<CollisionPlane>& plane : d.collisionPlanes) {
    fields.insert(fields.end(), {plane->point.x, plane->point.y, plane->point.z, plane->normal.x,
                                 plane->normal.y, plane->normal.z, plane->bounceFactor});
  }
  return fields;
}

TEST_F(ParticleDescriptionTest, HostileFloatsAreHeldWhereTheFileIsReadAndReported) {
  for (const hostile::Float& value : hostile::Floats()) {
    cDebugOutputCapture capture;
    const ParticleDescription d = Read(EveryFloatAttribute(value.text));
    const std::vector<float> fields = FloatFields(d);
    // Also fails if the plane was not stored, since its seven floats would be missing.
    EXPECT_EQ(fields.size(), size_t(kFloatAttributes));
    for (size_t i = 0; i < fields.size(); ++i)
      EXPECT_TRUE(hostile::Sound(fields[i])) << value.text << " field " << i;
    const std::string report = capture.GetText();
    const int reports = hostile::Reports(report, "Particles/test.xml");
    // A refused value must be reported once for each attribute that holds it, and an acceptable
    // one not at all, so a silent replacement fails as surely as a needless message.
    EXPECT_EQ(reports, hostile::Refused(value.value) ? kFloatAttributes : 0) << value.text;
  }
}

// Systems made from those files, updated and drawn for a few seconds: every particle stays
// a number, and what is drawn is computed without an undefined conversion.
class HostileParticleRunTest : public particletest::ParticleWorld {};

TEST_F(HostileParticleRunTest, SystemsOfHostileFilesRunAndDrawAsNumbers) {
  const boost::shared_ptr<zorn::camera> camera = zorn::create_camera(
      vector3f(0, 0, -100), vector3f(0, 0, 0), vector3f(0, 1, 0), 1.0f, 1000.0f, true);
  int file = 0;
  for (const hostile::Float& value : hostile::Floats()) {
    // Each value needs a file name of its own: the renderer keys descriptions by file name and
    // keeps the first, so a reused name would run the first value again.
    const std::string name = "hostile" + std::to_string(file++) + ".xml";
    particletest::WriteParticleFile(name, EveryFloatAttribute(value.text));
    cDebugOutputCapture capture;
    ASSERT_TRUE(Renderer()->LoadParticleFile(cString(("Particles/" + name).c_str())));
    const boost::weak_ptr<ParticleSystem> system =
        Renderer()->CreateParticleSystem(cString(name.c_str()));
    // The renderer owns the system and hands out a weak pointer, which is expired if none was
    // created. Stopping here keeps the lock below from yielding null.
    ASSERT_FALSE(system.expired()) << value.text;
    const uint32_t start = system.lock()->startTime;
    // Thirteen passes, from the start time to 3000 ms after it. With a life of 1000 ms, that is
    // long enough for particles to expire and be replaced.
    for (uint32_t t = 0; t <= 3000; t += 250) {
      Renderer()->UpdateSystems({system}, start + t);
      Renderer()->Render({system}, camera);
    }
    // Holds the system while its list is walked. A finished system is removed during an update, so
    // this also shows that it is still running.
    const boost::shared_ptr<ParticleSystem> live = system.lock();
    ASSERT_TRUE(live) << value.text;
    // Sizes follow the held sizes; frames stay counters. (Spins and paths may grow without
    // end under a held drag or force: floats, not undefined conversions.)
    for (const Particle* p = live->GetActiveList(); p; p = p->next) {
      EXPECT_TRUE(hostile::Sound(p->size)) << value.text;
      // The file sets num_frames to 4, so the counter has to stay below 4 in magnitude whatever
      // the frame rate. A NaN fails too, because comparing it is false.
      EXPECT_LT(std::fabs(p->frame), 4.0f) << value.text;
    }
  }
}

}  // namespace
