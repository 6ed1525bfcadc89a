#pragma once
// cContentPacks: the optional content packs (patches, mods, expansions) and
// their mounting on the archive search path. Patches and mods are the zip
// files of the user folder's "Patches" and "Mods" folders (mods only when the
// application allows them); expansions are the folders named by the settings
// "ExpPackDirectory1" onwards. A mounted pack goes in front of the search
// path, so later packs hide earlier ones.

#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"

struct cContentPackRecord {
  cString id;        // "P001", "M001", "E001", ...
  cString location;  // the zip file of a patch or mod; the setting's text for an expansion
  cString name;      // empty for every pack found
};

class cContentPacks : public Singleton<cContentPacks> {
 public:
  cContentPacks() = default;

  void Enumerate(std::vector<cContentPackRecord>& records);
  std::vector<cString> GetPackIds();
  // Mounts the pack in front of the search path; true when it is mounted.
  bool AddPack(const cString& id);
  bool IsMounted(const cString& id) const;
  cString GetPackName(const cString& id);

  // The folder or archive a pack location mounts: a folder that holds an
  // "Assets.zip" mounts that archive, any other location mounts itself.
  static cString ArchivePathFor(const cString& location);

 private:
  std::vector<cString> m_mounted;
};
