#pragma once
// SaveGameManager: the save slots open in memory.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "game/SaveGame.h"

// The save slots open in memory, in creation order. The manager owns every
// slot; callers (scripts) get weak references, which expire when a slot is
// destroyed or deleted here. Nothing is read from or written to disk until a
// slot is asked to (Save, Load) or a slot's file is deleted.
//
// A slot's name is its save file's name: a time-stamp name, "." and the save
// extension. Any other name given to Create becomes the slot's display name
// and the slot gets a fresh time-stamp name, so no name given by a script
// ever reaches the disk, and every save file stays in the "Saves" folder.
class SaveGameManager : public Singleton<SaveGameManager> {
 public:
  typedef boost::weak_ptr<SaveGame> SaveRef;

  SaveGameManager();
  ~SaveGameManager();

  int Initialise() { return 0; }
  bool Reset() { return true; }

  // The first slot whose name equals the argument exactly; empty when none.
  SaveRef Find(const cString& name) const;
  // The slot that Find returns, else a new slot (name, version).
  SaveRef Create(const cString& name, int version);
  // The same; the player number is ignored.
  SaveRef Create(int player, const cString& name, int version);
  // Removes the first slot of the name and deletes its file. A name that
  // matches no slot deletes the save file it designates: a base name as
  // Enumerate lists them, or one with the save extension; any other name
  // designates no file and deletes nothing.
  //
  // The rule for the result: a delete succeeds when afterwards no such save
  // exists. A listed slot whose file was never written is removed and gives
  // true, and so does a name with neither slot nor file. It fails, with a
  // report in the debug log, only when a file remains that could not be
  // removed (the slot is removed all the same).
  bool Delete(const cString& name);
  // Removes the first slot of the name; its file stays.
  void Destroy(const cString& name);
  // The base names (no extension) of the save files in the save folder.
  std::vector<cString> Enumerate() const;
  // The names of the slots, in list order.
  std::vector<cString> EnumerateInMemory() const;
  // 1 when, since the last call, a save file failed its checks, a save's
  // objects were refused or a save file could not be written; else 0. The
  // call clears all three.
  int GetLastError();

  int NumSlots() const { return int(m_slots.size()); }

 private:
  std::vector<boost::shared_ptr<SaveGame>>::iterator FindSlot(const cString& name);

  std::vector<boost::shared_ptr<SaveGame>> m_slots;
};
