/*
 * Loads one particle effect from an XML document into a ParticleDescription. xReadParticleFile
 * checks the root and its texture name first, then passes the root's children one by one to
 * ReadElement, which picks a group of fields by the element's name and fills them through the
 * small attribute readers. The cXMLFile object holds the place in a walk over children, so the
 * functions that walk take it by non-const reference. Nothing is reset at the start, so the
 * description should come in fresh: flags such as spiral are only turned on here, and collision
 * planes are appended to those already present.
 */
#include "render2d/ParticleDescription.h"

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/XMLFile.h"

using orin::math::vector3f;
using orin::math::vector4f;

namespace {

// An element whose name comes back null matches nothing.
bool Named(const cXMLFile& file, XMLElement* element, const char16_t* name) {
  const char16_t* actual = file.GetName(element);
  return actual && cString(actual) == cString(name);
}

// "on" without regard to case; a missing value is false.
bool IsOn(const char16_t* value) { return value && cString(value).CompareNoCase(u"on") == 0; }

// "on" without regard to case; a missing value leaves the flag as it was.
void ReadSwitch(const cXMLFile& file, XMLElement* element, const char16_t* name, bool& flag) {
  // A value that is present but is not "on" clears the flag, so a second "Forces" element can
  // switch the wind off, or keep it by leaving the attribute out.
  if (const char16_t* value = file.GetAttribute(element, name)) flag = IsOn(value);
}

// Callers store the result unconditionally, so an attribute missing from a present element still
// replaces the field's default with whatever GetAttributeFloat returns. The defaults in the struct
// hold only while the whole element is absent.
float Float(const cXMLFile& file, XMLElement* element, const char16_t* name) {
  return file.GetAttributeFloat(element, name);
}

int32_t Int(const cXMLFile& file, XMLElement* element, const char16_t* name) {
  return file.GetAttributeInt(element, name);
}

vector3f Vector(const cXMLFile& file, XMLElement* element, const char16_t* x, const char16_t* y,
                const char16_t* z) {
  return vector3f(Float(file, element, x), Float(file, element, y), Float(file, element, z));
}

vector4f Colour(const cXMLFile& file, XMLElement* element, const char16_t* r, const char16_t* g,
                const char16_t* b, const char16_t* a) {
  return vector4f(Float(file, element, r), Float(file, element, g), Float(file, element, b),
                  Float(file, element, a));
}

// Axis flags from "planes": the first three characters, each "1" or not.
void ReadAxes(const cXMLFile& file, XMLElement* element, bool& x, bool& y, bool& z) {
  // Without the attribute all three axes are set to false, not left as they were.
  const char16_t* planes = file.GetAttribute(element, u"planes");
  bool* axes[3] = {&x, &y, &z};
  bool ended = planes == nullptr;
  for (int i = 0; i < 3; ++i) {
    // Once the terminator is met no later character is read. For "01", x is false, y is true, and
    // at the third step the terminator ends the string, so z is false.
    if (!ended && planes[i] == u'\0') ended = true;
    *axes[i] = !ended && planes[i] == u'1';
  }
}

void ReadCollision(cXMLFile& file, XMLElement* element, ParticleDescription& d) {
  for (XMLElement* plane = file.GetFirstChildNamed(element, u"Plane"); plane;
       plane = file.GetNextChildNamed()) {
    // The count is taken from the description, so the planes of several "Collision" elements add
    // up: after 40 in one and 24 in the next, a further plane is reported and dropped.
    if (static_cast<int>(d.collisionPlanes.size()) >= kMaxCollisionPlanes) {
      xDebugPrintf("particle file %s: more than %d collision planes, the rest are dropped\n",
                   d.filename.ToUTF8().c_str(), kMaxCollisionPlanes);
      return;
    }
    boost::shared_ptr<CollisionPlane> made(new CollisionPlane());
    made->point = Vector(file, plane, u"px", u"py", u"pz");
    made->normal = Vector(file, plane, u"nx", u"ny", u"nz");
    made->bounceFactor = Float(file, plane, u"bouncefactor");
    const cString result(file.GetAttribute(plane, u"result"));
    // Any other word leaves the result at Bounce, the member's initial value.
    if (result.CompareNoCase(u"recycle") == 0) {
      made->result = CollisionPlane::Recycle;
    } else if (result.CompareNoCase(u"stick") == 0) {
      made->result = CollisionPlane::Stick;
    }
    d.collisionPlanes.push_back(made);
  }
}

// One child of the root; names not listed are skipped.
void ReadElement(cXMLFile& file, XMLElement* e, ParticleDescription& d) {
  if (Named(file, e, u"Number")) {
    d.maxParticles = Int(file, e, u"max");
    d.numToRelease = Int(file, e, u"release");
    d.releaseInterval = Int(file, e, u"interval");
    d.lifeCycle = Int(file, e, u"life");
    d.totalParticles = Int(file, e, u"total");
    const char16_t* prepopulate = file.GetAttribute(e, u"prepopulate");
    d.prepopulate = prepopulate && cString(prepopulate) == cString(u"on");
  } else if (Named(file, e, u"Graphics")) {
    d.size = Float(file, e, u"size");
    d.colour = Colour(file, e, u"r", u"g", u"b", u"a");
    d.colourVariation = Colour(file, e, u"rvar", u"gvar", u"bvar", u"avar");
    const char16_t* blend = file.GetAttribute(e, u"blend");
    // Blending is additive unless the value is "alpha"; a missing or unknown value counts as
    // additive.
    d.additiveBlend = !(blend && cString(blend).CompareNoCase(u"alpha") == 0);
  } else if (Named(file, e, u"Animation")) {
    d.targetSize = Float(file, e, u"size");
    // Compares with the size read so far, so "Graphics" has to come before "Animation". With size
    // 4 in both, in that order, the flag stays off; with "Animation" first, 4 is compared with the
    // default 0 and the flag goes on, and a later "Graphics" does not clear it. The colour test
    // below depends on the order in the same way.
    if (d.targetSize != d.size) d.animateSize = true;
    d.rgbaTargetColor = Colour(file, e, u"r", u"g", u"b", u"a");
    if (d.rgbaTargetColor != d.colour) d.animateColor = true;
    d.animationStart = Int(file, e, u"start");
  } else if (Named(file, e, u"Position")) {
    d.position = Vector(file, e, u"x", u"y", u"z");
    d.offsetVariation = Float(file, e, u"var");
    d.perimeterPosition = IsOn(file.GetAttribute(e, u"perimeter"));
    d.positionPlanar = IsOn(file.GetAttribute(e, u"planar"));
    ReadAxes(file, e, d.positionPlanarX, d.positionPlanarY, d.positionPlanarZ);
  } else if (Named(file, e, u"AnimPosition")) {
    // The element's presence alone turns the animation on, whatever its attributes say; "Spiral"
    // and "Circle" work alike.
    d.animatePosition = true;
    d.animatedPosition = Vector(file, e, u"x", u"y", u"z");
    d.animatedPositionVariation = Float(file, e, u"var");
    d.animatePositionStart = Int(file, e, u"start");
    d.animatePositionEnd = Int(file, e, u"end");
  } else if (Named(file, e, u"Velocity")) {
    d.velocity = Vector(file, e, u"x", u"y", u"z");
    d.velocityVariation = Float(file, e, u"var");
    d.velocityPlanar = IsOn(file.GetAttribute(e, u"planar"));
    ReadAxes(file, e, d.velocityPlanarX, d.velocityPlanarY, d.velocityPlanarZ);
  } else if (Named(file, e, u"Shape")) {
    d.steps = static_cast<int16_t>(Int(file, e, u"steps"));
  } else if (Named(file, e, u"Spiral")) {
    d.spiral = true;
    d.spiralHeight = Float(file, e, u"height");
    d.spiralStartRadius = Float(file, e, u"startradius");
    d.spiralEndRadius = Float(file, e, u"endradius");
    d.spiralCycles = Float(file, e, u"cycles");
  } else if (Named(file, e, u"Circle")) {
    d.circle = true;
    d.circleRadius = Float(file, e, u"radius");
    d.circleCycles = Float(file, e, u"cycles");
  } else if (Named(file, e, u"Gravity")) {
    d.gravity = Vector(file, e, u"x", u"y", u"z");
  } else if (Named(file, e, u"Forces")) {
    // These two go through ReadSwitch and keep their state when absent, unlike "planar" and
    // "perimeter", where a missing attribute means false.
    ReadSwitch(file, e, u"airresistance", d.resistance);
    ReadSwitch(file, e, u"wind", d.wind);
  } else if (Named(file, e, u"AngularVelocity")) {
    d.angularVelocity = Float(file, e, u"z");
    d.angularVelocityVariation = Float(file, e, u"var");
    d.angularVelocityDrag = Float(file, e, u"drag");
    ReadSwitch(file, e, u"follow_vel", d.followVelocity);
  } else if (Named(file, e, u"CycleFrame")) {
    d.numFrames = Int(file, e, u"num_frames");
    d.fps = Float(file, e, u"fps");
  } else if (Named(file, e, u"Collision")) {
    ReadCollision(file, e, d);
  }
}

}  // namespace

// The name and path are stored before the load, so they are set even when false is returned.
bool xReadParticleFile(const cString& path, ParticleDescription& d) {
  d.filename = path;
  d.name = xGetFileFromFileName(path);
  cXMLFile file;
  file.SetFileName(path);
  if (!file.Load()) return false;
  XMLElement* root = file.FindElement(u"Particle");
  if (!root) return false;
  const char16_t* texture = file.GetAttribute(root, u"texture");
  if (!texture) return false;
  // The texture lies beside the file, inside the archive search path.
  const cString textureName = xNormalizePathSlash(cString(texture));
  // Slashes are normalised beforehand so that the test sees one form of path. The colon is looked
  // for separately, so a name with a drive such as "c:smoke.tga" is refused whatever
  // xIsRelativePath makes of it.
  if (!xIsRelativePath(textureName) || textureName.Find(u':') != cString::npos) {
    xDebugPrintf("particle file %s: the texture %s is not a name inside the data folders\n",
                 path.ToUTF8().c_str(), textureName.ToUTF8().c_str());
    return false;
  }
  // Nothing is put between the two parts, so the folder has to bring its own trailing slash.
  d.texture = cString().Format(u"%s%s", xGetDirectoryWithoutDrive(path), textureName);
  d.lifetimeMS = Int(file, root, u"lifetime");
  d.gridRadius = Int(file, root, u"radius");
  // Unknown children do not fail the load, and a root without children still succeeds, leaving the
  // defaults in the fields that elements would set.
  for (XMLElement* child = file.GetFirstChild(root); child; child = file.GetNextChild()) {
    ReadElement(file, child, d);
  }
  return true;
}
