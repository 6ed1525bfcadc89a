#pragma once
// SaveGame: one save slot in memory and the stream of its game objects.

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "foundation/BitStream.h"
#include "foundation/SaveFile.h"
#include "foundation/String.h"
#include "game/GameObject.h"

// One save slot in memory: the slot's save file and the bit stream that
// becomes its payload, plus the machinery that turns a graph of game objects
// into that stream and back.
//
// Payload: the low 8 bits of the version, then one record per object (class
// code, GOID at the time of writing, then whatever the object's Serialize
// writes), then the end-of-objects record (a class code of 0), then whatever
// the caller writes after the objects (script values). A reader stops at the
// end-of-objects record, or where fewer than 8 bits remain, so a stream
// written without that record reads as well.
//
// References between objects travel as GOIDs. Objects read back get new GOIDs
// from the manager; the slot maps old to new and runs the queued fix-ups once
// the last object has been read.
//
// Payloads are untrusted. Every count and length read is checked against the
// bits that remain before anything is allocated or looped over, and anything
// a writer cannot produce (a truncated record, an unknown class, a reference
// to an object that is not in the stream, a GOID read twice, a child linked
// twice or into its own ancestry) rejects the whole read: the objects already
// constructed are destroyed again and nothing is returned.
//
// A slot is always owned by a boost::shared_ptr (the save-game manager's);
// objects receive a weak reference to it.
class SaveGame : public boost::enable_shared_from_this<SaveGame> {
 public:
  typedef boost::intrusive_ptr<GameObject> ObjectPtr;
  typedef std::vector<ObjectPtr> ObjectList;

  // The class code that ends the object section.
  static const std::uint32_t END_OF_OBJECTS = 0;
  static const std::int32_t MAX_EMPTY_ELEMENTS = 65536;

  SaveGame(const cString& name, int version);
  // The leading player number is ignored.
  SaveGame(int player, const cString& name, int version);
  ~SaveGame();

  SaveGame(const SaveGame&) = delete;
  SaveGame& operator=(const SaveGame&) = delete;

  // The save file's name: a time-stamp name, "." and the save extension.
  cString GetName() const;
  int GetVersion() const { return m_version; }
  void SetName(const cString&) {}
  void SetDescription(const cString&) {}
  bool IsValid() const { return true; }

  // Writes the stream to the save file (a temporary file renamed over the
  // old one, so a failed write keeps the previous save).
  bool WriteToFile();
  // Empties the stream and loads the file's checked payload into it.
  bool ReadFromFile();
  bool DeleteFile();

  // Lists an object for the next WriteObjects unless it is listed already.
  void AddObject(const ObjectPtr& object);
  // Replaces the stream by the version, the listed objects (and every object
  // they add while being written) and the end-of-objects record. False, with
  // the stream left as it was, when nothing is listed, and after a report
  // when an object of class code 0 (the end record's code) is among them.
  bool WriteObjects();
  // Reads the objects from the start of the stream, runs the fix-ups and each
  // object's Fixup, and hands the objects over in reading order. The read
  // position is left after the object section. False, with out empty and no
  // object left behind, when the stream is refused; true for an empty stream.
  bool ReadObjects(ObjectList& out);

  // The new GOID of an object read under the old one; -1 when none. Only
  // meaningful while ReadObjects runs (Deserialize, fix-ups, Fixup).
  GOID FixGOID(GOID oldGOID) const;
  void AddFixup(const boost::function<void()>& fixup);
  // Marks the read in progress as refused (a fix-up found the stream
  // inconsistent): ReadObjects then rolls back.
  void RejectRead(const char* reason);
  // False once a read ran past the data or was refused; cleared when a read
  // starts over (ReadObjects, ReadFromFile).
  bool IsReadGood() const;
  // True when the stream has at least the given number of bits left to
  // read; otherwise the read is refused with a report. Readers of counts and
  // lengths ask before looping or allocating.
  bool CheckBitsLeft(std::int64_t bits);
  // Checks a count read from the stream before a loop over that many
  // elements of the given width: refused when negative or when the elements
  // cannot fit in the bits left. Elements that take no bits (ints of width 0)
  // share one budget per read of objects, MAX_EMPTY_ELEMENTS.
  bool CheckCount(std::int32_t count, std::int64_t elementBits);

  // Primitives. Writers return the bits written, readers the bits read; a
  // read past the end refuses the read and yields zeros (empty strings).
  int WriteBits(std::int32_t value, int bits);
  int ReadBits(std::int32_t& value, int bits);
  int WriteInt(std::int32_t value);
  int ReadInt(std::int32_t& value);
  int WriteGOID(GOID goid);
  int ReadGOID(GOID& goid);
  int WriteBool(bool value);
  int ReadBool(bool& value);
  // The text as UTF-8: exactly 'fixed' bytes (cut, or padded with zero
  // bytes) when fixed is above 0, else its byte length in 'bits' bits and
  // then its bytes. A text too long for 'bits' is cut (at a character
  // boundary) to the longest length that fits, so the stream stays in step.
  int WriteStringBits(const cString& text, int bits, int fixed);
  // The text ends at the first zero byte; UTF-8 when valid, else one
  // character per byte.
  int ReadStringBits(cString& text, int bits, int fixed);
  int WriteString(const cString& text);
  int ReadString(cString& text);

  // Bit widths of ints and string lengths are taken as 0 to 32.
  static int ClampBitWidth(int bits);

  cBitStream& GetStream() { return m_stream; }
  const cBitStream& GetStream() const { return m_stream; }

  // True once after a read of objects was refused; clears the flag. The
  // manager's GetLastError reports it beside the file container's checksum
  // failures.
  static bool TakeRejectedFlag();

 private:
  bool ReadOneObject();
  void ClearObjects();
  bool RunFixups();
  // False, after refusing the read, when the children linked by the fix-ups close a
  // loop of parents.
  bool ParentsEndAtARoot();
  void RollBack();

  SaveFile m_container;
  std::int32_t m_version;
  cBitStream m_stream;
  std::int32_t m_next;
  ObjectList m_objects;
  // The objects of m_objects, for AddObject's test.
  std::unordered_set<const GameObject*> m_listed;
  std::map<GOID, GOID> m_goidMap;
  std::vector<boost::function<void()>> m_fixups;
  bool m_readFailed;
  bool m_endOfObjects;
  std::int32_t m_emptyElementsLeft;
};
