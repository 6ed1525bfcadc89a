/*
 * Runs save slots from creation to deletion against real files below a scratch root. The tests put
 * a note object into a slot, write it, and read the file back as a plain string, so contents and
 * refusals compare directly. A slot in memory and its file on disk have separate lives: a slot can
 * be destroyed while the file stays, and a file can be deleted with no slot listed. Failures show
 * up in return values, in captured debug output and in an error code that is cleared by reading
 * it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/BitStream.h"
#include "foundation/Debug.h"
#include "foundation/SaveFile.h"
#include "game/GameObjectManager.h"
#include "game/SaveGameManager.h"
#include "tests/game/SaveTestSupport.h"

namespace {
namespace fs = std::filesystem;
typedef boost::intrusive_ptr<GameObject> ObjectPtr;

using test::LoadBytes;
using test::Note;
using test::StoreBytes;

class SaveGameManagerTest : public test::SaveFolderTest {
 protected:
  void SetUp() override {
    test::SaveFolderTest::SetUp();
    // NewNote constructs its object by class id, so the class has to be registered before a test
    // makes its first note.
    Note::Register();
    m_saves = SaveGameManager::GetInstance();
  }

  static ObjectPtr NewNote(const char* text) {
    ObjectPtr note = GameObjectManager::GetInstance()->ConstructObject(ClassID("NOTE"));
    note->SetAttribute(cString("text"), AttributeValue(cString(text)));
    return note;
  }

  // Saves one note into the slot; true when the file was written.
  static bool SaveNote(const boost::shared_ptr<SaveGame>& slot, const char* text) {
    slot->AddObject(NewNote(text));
    // The file is written only if the objects were serialised first; a failure in either step
    // gives false.
    return slot->WriteObjects() && slot->WriteToFile();
  }

  // The texts of the notes the slot's file holds; "refused" when it cannot be read.
  static std::string LoadNotes(const boost::shared_ptr<SaveGame>& slot) {
    SaveGame::ObjectList read;
    // A file that cannot be read and objects that cannot be rebuilt both give "refused", so
    // callers cannot tell the two apart. The texts are joined without a separator, and a file with
    // no notes gives an empty string.
    if (!slot->ReadFromFile() || !slot->ReadObjects(read)) return "refused";
    std::string texts;
    for (const ObjectPtr& object : read)
      texts += boost::get<cString>(object->GetAttribute(cString("text"))).ToUTF8();
    return texts;
  }

  // Every regular file below the scratch root, as paths relative to it.
  std::vector<std::string> FilesBelowRoot() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), m_root).string());
    }
    // Directory iteration has no fixed order; sorting lets callers compare the whole list.
    std::sort(files.begin(), files.end());
    return files;
  }

  SaveGameManager* m_saves = nullptr;
};

TEST_F(SaveGameManagerTest, SlotsAreFoundByTheirFileNames) {
  boost::shared_ptr<SaveGame> first = m_saves->Create(cString("My Save"), 3).lock();
  const boost::shared_ptr<SaveGame> second = m_saves->Create(cString("My Save"), 4).lock();
  ASSERT_TRUE(first && second);
  // A plain name becomes the display name: each call makes its own slot.
  EXPECT_NE(first, second);
  const std::string name = first->GetName().ToUTF8();
  // The extension ".vtrsave" is 8 characters long, so everything before the last 8 must be the
  // timestamp.
  EXPECT_TRUE(SaveFile::IsTimestampName(cString(name.substr(0, name.size() - 8))));
  EXPECT_EQ(".vtrsave", name.substr(name.size() - 8));

  // Asking for an existing file name returns the slot already there, and the version passed is
  // ignored: it stays 3, not 9.
  EXPECT_EQ(first, m_saves->Create(first->GetName(), 9).lock());
  EXPECT_EQ(3, first->GetVersion());
  EXPECT_EQ(first, m_saves->Find(first->GetName()).lock());
  EXPECT_TRUE(m_saves->Find(cString("My Save")).expired());
  EXPECT_EQ((std::vector<cString>{first->GetName(), second->GetName()}),
            m_saves->EnumerateInMemory());

  // Destroy ends the slot for every holder of a weak reference; the file stays.
  ASSERT_TRUE(SaveNote(first, "kept"));
  const boost::weak_ptr<SaveGame> ref = first;
  const cString firstName = first->GetName();
  // The local pointer has to go before Destroy, since a remaining shared owner would keep the slot
  // alive and ref would not expire. The name is copied beforehand for the same reason.
  first.reset();
  m_saves->Destroy(firstName);
  EXPECT_TRUE(ref.expired());
  EXPECT_TRUE(fs::exists(PathOf(firstName)));
  EXPECT_EQ((std::vector<cString>{second->GetName()}), m_saves->EnumerateInMemory());
  m_saves->Destroy(cString("no such slot"));
  EXPECT_EQ(1, m_saves->NumSlots());
}

TEST_F(SaveGameManagerTest, EnumeratedBaseNamesReachTheirFiles) {
  const boost::shared_ptr<SaveGame> slot = m_saves->Create(cString("Campaign"), 1).lock();
  ASSERT_TRUE(SaveNote(slot, "hello"));
  const std::vector<cString> listed = m_saves->Enumerate();
  ASSERT_EQ(1u, listed.size());
  const cString base = listed[0];
  // The local shared pointer keeps this object alive after Destroy, so its name can still be
  // compared with the reopened slot's below.
  m_saves->Destroy(slot->GetName());

  // A base name from the listing makes a slot over that very file.
  const boost::shared_ptr<SaveGame> reopened = m_saves->Create(base, 1).lock();
  EXPECT_EQ(slot->GetName(), reopened->GetName());
  EXPECT_EQ("hello", LoadNotes(reopened));
  m_saves->Destroy(reopened->GetName());

  // ...and deletes it with no slot listed.
  EXPECT_TRUE(m_saves->Delete(base));
  EXPECT_TRUE(m_saves->Enumerate().empty());
  EXPECT_TRUE(m_saves->Delete(base)) << "no such save remains";
}

TEST_F(SaveGameManagerTest, DeleteRemovesTheSlotAndItsFileOnly) {
  const boost::shared_ptr<SaveGame> keep = m_saves->Create(cString("Keep"), 1).lock();
  boost::shared_ptr<SaveGame> drop = m_saves->Create(cString("Drop"), 1).lock();
  ASSERT_TRUE(SaveNote(keep, "keep"));
  ASSERT_TRUE(SaveNote(drop, "drop"));
  const cString dropName = drop->GetName();
  const boost::weak_ptr<SaveGame> dropRef = drop;
  // Without this reset the test itself would own the slot, and dropRef could not expire after the
  // delete.
  drop.reset();

  // Names that are not a save's own name delete nothing; no save of such a
  // name exists, so the delete succeeds.
  cDebugOutputCapture capture;
  // The display names of both live slots are among these, as are well-formed timestamps that match
  // no save.
  for (const char* name : {"Keep", "Drop", "", "../Keep", "*", "..", "Saves",
                           "2001-01-01-00-00-00-000", "2001-01-01-00-00-00-000.vtrsave"}) {
    EXPECT_TRUE(m_saves->Delete(cString(name))) << name;
  }
  EXPECT_EQ(2u, m_saves->Enumerate().size());

  EXPECT_TRUE(m_saves->Delete(dropName));
  EXPECT_TRUE(dropRef.expired());
  EXPECT_FALSE(fs::exists(PathOf(dropName)));
  EXPECT_EQ("keep", LoadNotes(keep));
  EXPECT_EQ((std::vector<cString>{keep->GetName()}), m_saves->EnumerateInMemory());
  // The capture has run since before the loop, so this covers the nine unmatched names as well as
  // the real delete.
  EXPECT_FALSE(capture.Contains("Couldnt delete"));
}

TEST_F(SaveGameManagerTest, DeletingASlotThatWasNeverWrittenSucceeds) {
  const boost::shared_ptr<SaveGame> fresh = m_saves->Create(cString("Fresh"), 1).lock();
  const cString name = fresh->GetName();
  // Success means that no such file is left afterwards, not that one was removed: this slot never
  // had a file.
  EXPECT_TRUE(m_saves->Delete(name));
  EXPECT_TRUE(m_saves->EnumerateInMemory().empty());
  EXPECT_TRUE(m_saves->Find(name).expired());
  EXPECT_TRUE(m_saves->Delete(name)) << "again: still no such save";
}

TEST_F(SaveGameManagerTest, DeleteFailsWithAReportOnlyWhenTheFileRemains) {
  boost::shared_ptr<SaveGame> slot = m_saves->Create(cString("Stuck"), 1).lock();
  ASSERT_TRUE(SaveNote(slot, "stuck"));
  const cString name = slot->GetName();
  // Cutting at the first dot drops the extension and leaves the base name, the other form that
  // Delete accepts.
  const std::string base = name.ToUTF8().substr(0, name.ToUTF8().find('.'));
  slot.reset();
  {
    // The file resists deletion only while this guard is in scope; after the block the same delete
    // succeeds.
    test::Undeletable stuck(PathOf(name));
    if (!stuck.Works()) GTEST_SKIP() << "no way to make a file undeletable here";
    cDebugOutputCapture capture;
    EXPECT_FALSE(m_saves->Delete(name));
    EXPECT_TRUE(capture.Contains("Couldnt delete save file"));
    EXPECT_TRUE(m_saves->EnumerateInMemory().empty()) << "the slot is gone all the same";
    // Emptied so that the next check cannot be met by the first delete's report. The second
    // attempt goes by base name with no slot listed, and must still fail.
    capture.Clear();
    EXPECT_FALSE(m_saves->Delete(cString(base)));
    EXPECT_TRUE(capture.Contains("Couldnt delete save file"));
    EXPECT_TRUE(fs::exists(PathOf(name)));
  }
  EXPECT_TRUE(m_saves->Delete(cString(base)));
  EXPECT_FALSE(fs::exists(PathOf(name)));
}

TEST_F(SaveGameManagerTest, SlotNamesNeverLeaveTheSavesFolder) {
  for (const char* name : {"../../outside", "/tmp/absolute", "a/b\\c", "..", "C:\\x"}) {
    const boost::shared_ptr<SaveGame> slot = m_saves->Create(cString(name), 1).lock();
    ASSERT_TRUE(SaveNote(slot, name)) << name;
  }
  // Besides the debug log, every file written is a save in the save folder.
  const std::string folder = fs::relative(Folder(), m_root).string() + "/";
  int saves = 0;
  for (const std::string& file : FilesBelowRoot()) {
    if (file.find("Debug Logs/") != std::string::npos) continue;
    ASSERT_EQ(folder, file.substr(0, folder.size())) << file;
    EXPECT_TRUE(SaveFile::IsTimestampName(cString(fs::path(file).stem().string()))) << file;
    ++saves;
  }
  // One file for each of the five names above.
  EXPECT_EQ(5, saves);
}

TEST_F(SaveGameManagerTest, AFailedWriteIsReportedSetsTheErrorAndKeepsThePreviousSave) {
  const boost::shared_ptr<SaveGame> slot = m_saves->Create(cString("Slot"), 1).lock();
  ASSERT_TRUE(SaveNote(slot, "first"));
  EXPECT_EQ(0, m_saves->GetLastError());

  // A child process whose files may not grow beyond 4 KB saves a larger note.
  const int status = test::InChild([&] {
    // The limit applies to a whole process, which is why it is lowered in a child. Each check
    // there returns its own exit code from 10 to 15, so the status seen by the parent names the
    // step that failed.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    cDebugOutputCapture capture;
    // The 20000 characters of text overrun the 4096-byte limit, so the write has to fail partway.
    if (SaveNote(slot, std::string(20000, 'x').c_str())) return 11;
    if (!capture.Contains("Couldnt write save file")) return 12;
    if (m_saves->GetLastError() != 1) return 13;
    if (m_saves->GetLastError() != 0) return 14;  // taken once
    if (LoadNotes(slot) != "first") return 15;
    return 0;
  });
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends a process by default, so death by signal
  // is told apart from a failed check.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("first", LoadNotes(slot));
  // The earlier save is the only file left: the failed write leaves no partial or temporary file
  // behind.
  EXPECT_EQ((std::vector<std::string>{fs::relative(PathOf(slot->GetName()), m_root).string()}),
            FilesBelowRoot());
}

TEST_F(SaveGameManagerTest, DamagedAndForgedSavesAreRefusedAndLeftAsTheyAre) {
  cDebugOutputCapture capture;
  const boost::shared_ptr<SaveGame> slot = m_saves->Create(cString("Slot"), 1).lock();
  ASSERT_TRUE(SaveNote(slot, "good"));
  const fs::path path = PathOf(slot->GetName());
  const std::vector<unsigned char> good = LoadBytes(path);
  EXPECT_EQ(0, m_saves->GetLastError());

  // A changed byte fails the checksum.
  std::vector<unsigned char> damaged = good;
  // Flips a single bit of the last byte, leaving the file's length unchanged.
  damaged.back() ^= 0x40;
  StoreBytes(path, damaged);
  // Compared again after the forged file, to show that refused loads leave no extra objects in the
  // manager.
  const int before = GameObjectManager::GetInstance()->GetNumObjects();
  EXPECT_EQ("refused", LoadNotes(slot));
  EXPECT_EQ(1, m_saves->GetLastError());
  EXPECT_EQ(0, m_saves->GetLastError());
  // Refusing a file must not alter, repair or remove it.
  EXPECT_EQ(damaged, LoadBytes(path));

  // A file with a good checksum whose objects claim more than it holds.
  cBitStream forged;
  const unsigned char payload[] = {1, 'N', 'O', 'T', 'E', 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  forged.WriteBytes(payload, sizeof payload);
  // MakeImage wraps the payload as a proper save image, so the refusal has to come from reading
  // the objects, a later stage than in the case above.
  StoreBytes(path, SaveFile::MakeImage(forged));
  EXPECT_EQ("refused", LoadNotes(slot));
  EXPECT_EQ(1, m_saves->GetLastError());
  EXPECT_EQ(0, m_saves->GetLastError());
  EXPECT_EQ(before, GameObjectManager::GetInstance()->GetNumObjects());

  // A cut file.
  StoreBytes(path, std::vector<unsigned char>(good.begin(), good.end() - 3));
  EXPECT_EQ("refused", LoadNotes(slot));

  // With the original bytes back, the same slot loads normally, so the three refusals did not
  // spoil it.
  StoreBytes(path, good);
  EXPECT_EQ("good", LoadNotes(slot));
}
}  // namespace
