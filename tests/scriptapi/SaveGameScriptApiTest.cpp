/*
 * Drives the save-game bindings from Lua and checks what the scripts, the captured log and the
 * disk show afterwards. A script gets a slot from SaveGameManager, hands it objects and loose
 * values, stores it and loads it back. It leaves its results in Lua globals, which the C++ side
 * reads as text through Global(). Slots, objects and error flags belong to shared managers, so the
 * fixture prepares folder, settings and bindings before a script runs and destroys the managers
 * after the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "foundation/ApplicationSettings.h"
#include "foundation/BitStream.h"
#include "foundation/SaveFile.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "game/SaveGame.h"
#include "game/SaveGameManager.h"
#include "net/CommsSystem.h"
#include "scriptapi/PlayerRegistry.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/game/SaveTestSupport.h"
#include "tests/script/LuaTestSupport.h"

namespace {
namespace fs = std::filesystem;

using test::LoadBytes;
using test::StoreBytes;

// The Lua host with the game-object and save-game bindings, the engine class
// "NOTE" and a script class "Box" that saves a value of its own after the
// engine's record, in a save folder of the test's own.
class SaveGameScriptApiTest : public LuaHostTest {
 protected:
  // The order matters: the base fixture comes first because the later steps need its m_L, and the
  // folder and extension are in place before a script can touch a save.
  void SetUp() override {
    LuaHostTest::SetUp();
    setenv("VANTRELL_DOCUMENTS_DIR", Folder().c_str(), 1);
    xSetApplicationSettings(
        nullptr, ApplicationSettings(cString("Vantrell")).SetSaveExtension(cString("vtrsave")));
    // luabind has to be opened on the state before anything is bound to it. The attribute family
    // goes before the game-object family because a base class must be bound before the classes
    // that derive from it.
    luabind::open(m_L);
    RegisterAttributeScriptApi(m_L);
    RegisterGameObjectScriptApi(m_L);
    RegisterSaveGameScriptApi(m_L);
    test::Note::Register();
    // Box reads its extra value in the same place it wrote it, after the base record; swapping the
    // two calls in one method alone would misread the save. ConstructFromClassID answers nil for
    // an id other than BOXX, and tests that need another script class replace or wrap it.
    Run(R"(
      class 'Box' (GameObject)
      function Box:__init(id) GameObject.__init(self, id) end
      Box.AttributeDescriptions = AttributeDescriptionList()
      function Box:Serialize(save)
        GameObject.Serialize(self, save)
        save:WriteAttrib(self.extra or 0)
        return true
      end
      function Box:Deserialize(save)
        GameObject.Deserialize(self, save)
        self.extra = save:ReadAttrib('int')
        return true
      end
      function ConstructFromClassID(id)
        if id == 'BOXX' then return Box(id) end
        return nil
      end
    )");
  }

  // The managers go before the base fixture's TearDown, since they can hold objects whose class is
  // written in Lua.
  void TearDown() override {
    SaveGameManager::DestroyInstance();
    EventManager::DestroyInstance();
    GameObjectManager::DestroyInstance();
    CommsSystem::DestroyInstance();
    // Both flags are taken and their results dropped, so that a failed load in one test is not
    // reported in the next.
    SaveFile::TakeCorruptFlag();
    SaveGame::TakeRejectedFlag();
    xSetApplicationSettings(nullptr, ApplicationSettings());
    unsetenv("VANTRELL_DOCUMENTS_DIR");
    LuaHostTest::TearDown();
  }

  // Reads a Lua global as text, so that one kind of comparison serves all results. Lua counts
  // numbers as strings here, so 42 gives "42"; a value that is neither boolean, number nor string
  // gives its type in brackets, as "(nil)" for a global never set.
  std::string Global(const char* name) {
    lua_getglobal(m_L, name);
    std::string value;
    if (lua_isboolean(m_L, -1))
      value = lua_toboolean(m_L, -1) ? "true" : "false";
    else if (lua_isstring(m_L, -1))
      value = lua_tostring(m_L, -1);
    else
      value = "(" + std::string(luaL_typename(m_L, -1)) + ")";
    // Popped only after the text is copied into value, because Lua owns the characters that
    // lua_tostring returns.
    lua_pop(m_L, 1);
    return value;
  }

  fs::path SaveFolder() const { return fs::path(SaveFile::GetSaveFolder().ToUTF8()); }

  // The manager's own count; an object made by a bare script constructor is not in it.
  int Objects() const { return GameObjectManager::GetInstance()->GetNumObjects(); }
};

// One full round trip. The loose values are read back in the order they were written, after Load()
// has consumed the objects, because the slot is one sequential stream.
TEST_F(SaveGameScriptApiTest, ScriptWritesListsReadsBackAndDeletesASave) {
  Run(R"(
    local a = GameObjectManager:Construct('NOTE')
    local b = GameObjectManager:Construct('NOTE')
    local gone = GameObjectManager:Construct('NOTE')
    local box = GameObjectManager:Construct('BOXX')
    box.extra = 99
    a:SetAttribute('text', 'alpha')
    b:SetAttribute('text', 'beta')
    a:SetAttribute('friend', b)
    a:PushAttribute('items', gone)
    a:PushAttribute('items', box)
    a:AddChild(b)
    GameObjectManager:Destroy(gone)
    oldA = a:GetGOID()

    local slot = SaveGameManager:Create('Campaign', 3)
    written = slot:Serialize({a, box})
    slot:WriteAttrib(42)
    slot:WriteAttrib('abc')
    slot:WriteAttrib(true)
    slot:WriteAttrib(a)
    saved = slot:Save()
    slotName = slot:GetName()
    listed = SaveGameManager:Enumerate()
    inMemory = SaveGameManager:EnumerateInMemory()
    SaveGameManager:Destroy(slotName)
    validAfterDestroy = slot:IsValid()

    local again = SaveGameManager:Create(listed[1], 0)
    local objects = again:Load()
    count = #objects
    version = again:GetVersion()
    number = again:ReadAttrib('int')
    text = again:ReadAttrib('string')
    flag = again:ReadAttrib('bool')
    readA = again:ReadAttrib('GameObject')
    fixedAfterLoad = again:GetFixedGOID(readA)
    local a2, box2, b2 = objects[1], objects[2], objects[3]
    texts = a2:GetAttribute('text') .. ',' .. a2:GetAttribute('friend'):GetAttribute('text')
    childIsFriend = a2:GetChild(0) == b2 and b2:GetParent() == a2
    items = a2:NumAttributes('items')
    itemIsBox = a2:GetAttributeAt('items', 1) == box2
    extra = box2.extra
    newGOIDs = a2:GetGOID() ~= oldA

    deleted = SaveGameManager:Delete(listed[1])
    listedAfterDelete = #SaveGameManager:Enumerate()
  )");
  EXPECT_EQ("true", Global("written"));
  EXPECT_EQ("true", Global("saved"));
  EXPECT_EQ("false", Global("validAfterDestroy"));
  // Two objects were handed over, but b is a child of a and is saved with it. It comes back third,
  // after the two that were listed.
  EXPECT_EQ("3", Global("count"));
  // The second slot was created with version 0; loading replaces that with the 3 stored in the
  // save.
  EXPECT_EQ("3", Global("version"));
  EXPECT_EQ("42", Global("number"));
  EXPECT_EQ("abc", Global("text"));
  EXPECT_EQ("true", Global("flag"));
  // A saved object reference reads back as the id the object had when written, although the loaded
  // copy has a new one.
  EXPECT_EQ(Global("oldA"), Global("readA"));
  // Once Load() has returned, the old id no longer translates to a new one, and the answer is -1.
  EXPECT_EQ("-1", Global("fixedAfterLoad"));
  EXPECT_EQ("alpha,beta", Global("texts"));
  EXPECT_EQ("true", Global("childIsFriend"));
  // Two entries were pushed, but the destroyed object does not come back, so the box moves up to
  // index 1. Attribute indices count from 1, while GetChild counts from 0.
  EXPECT_EQ("1", Global("items"));
  EXPECT_EQ("true", Global("itemIsBox"));
  EXPECT_EQ("99", Global("extra"));
  EXPECT_EQ("true", Global("newGOIDs"));
  EXPECT_EQ("true", Global("deleted"));
  EXPECT_EQ("0", Global("listedAfterDelete"));
  EXPECT_TRUE(ReadLog().find("LuaSaveGame: Serialize()") != std::string::npos);
  EXPECT_TRUE(ReadLog().find("LuaSaveGame: Deserialize()") != std::string::npos);
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

TEST_F(SaveGameScriptApiTest, WritesPastTheSaveLimitAreRefusedAndTheSlotIsNotStored) {
  // Sixteen fixed-width pages of 16 MB less 1 KB fill the limit of one save (256 MB) to
  // within 16 KB without a text of that size; a 64 KB text written after them passes it.
  Run(R"(
    class 'Pages' (GameObject)
    function Pages:__init(id) GameObject.__init(self, id) end
    Pages.AttributeDescriptions = AttributeDescriptionList()
    Pages.AttributeDescriptions:AddAttributeCollection('string', 'pages',
                                                       { serialize = 1, fixed = 16 * 1024 * 1024 - 1024 })
    local construct = ConstructFromClassID
    function ConstructFromClassID(id)
      if id == 'PAGE' then return Pages(id) end
      return construct(id)
    end
    local pages = GameObjectManager:Construct('PAGE')
    for i = 1, 16 do pages:PushAttribute('pages', 'page ' .. i) end
    local slot = SaveGameManager:Create('Huge', 1)
    written = slot:Serialize({pages})
    slot:WriteAttrib(string.rep('x', 64 * 1024))
    saved = slot:Save()
    listed = #SaveGameManager:Enumerate()
  )");
  // Serialize still succeeds, because the limit is passed only by the text written after it.
  EXPECT_EQ("true", Global("written")) << "the pages fit" << m_capture->GetText();
  // WriteAttrib gives the script no answer, so the refused write shows up here, when Save()
  // declines to store an incomplete slot.
  EXPECT_EQ("false", Global("saved"));
  EXPECT_EQ("0", Global("listed"));
  // The limit is 256 * 1024 * 1024 - 1 = 268435455 bytes, one short of 256 MB.
  EXPECT_TRUE(
      m_capture->Contains("cBitStream: a write past the limit of 268435455 bytes is refused"))
      << m_capture->GetText();
  EXPECT_TRUE(m_capture->Contains("writes past the size limit were refused"));
}

// Find() with an unknown name still returns a slot object, and calls on it must give neutral
// answers instead of raising a Lua error that would stop the script.
TEST_F(SaveGameScriptApiTest, ExpiredSlotsAnswerAsExpired) {
  Run(R"(
    local missing = SaveGameManager:Find('nothing')
    valid = missing:IsValid()
    name = missing:GetName()
    version = missing:GetVersion()
    loaded = #missing:Load()
    deserialized = #missing:Deserialize()
    saved = missing:Save()
    savedTable = missing:Save({})
    read = missing:ReadAttrib('int')
    missing:WriteAttrib(1)
    emptyLists = #SaveGameManager:Enumerate() + #SaveGameManager:EnumerateInMemory()
  )");
  EXPECT_EQ("false", Global("valid"));
  EXPECT_EQ("", Global("name"));
  EXPECT_EQ("0", Global("version"));
  EXPECT_EQ("0", Global("loaded"));
  EXPECT_EQ("0", Global("deserialized"));
  EXPECT_EQ("false", Global("saved"));
  EXPECT_EQ("false", Global("savedTable"));
  EXPECT_EQ("0", Global("read"));
  EXPECT_EQ("0", Global("emptyLists"));
  // The total for the whole script: nine methods are called on the expired slot, so some of them
  // answer without an assert.
  EXPECT_EQ(4, m_capture->CountAsserts()) << m_capture->GetText();
  EXPECT_TRUE(m_capture->Contains("Invalid Save"));
}

TEST_F(SaveGameScriptApiTest, ObjectOfClassCodeZeroIsNotSavedAndTheOldSaveStays) {
  ClassID zeroID;
  zeroID.SetValue(0);
  // The lambda copies zeroID, because the manager keeps the factory beyond this scope. Without a
  // registered factory the script's ConstructLocal(0) would have no class to build.
  GameObjectManager::GetInstance()->RegisterClass(
      zeroID, [zeroID] { return boost::intrusive_ptr<GameObject>(new test::Plain(zeroID)); });
  Run(R"(
    slot = SaveGameManager:Create('Campaign', 1)
    first = slot:Save({GameObjectManager:ConstructLocal('NOTE')})
    second = slot:Save({GameObjectManager:ConstructLocal('NOTE'), GameObjectManager:ConstructLocal(0)})
    count = #slot:Load()
  )");
  EXPECT_EQ("true", Global("first"));
  // One unsaveable object refuses the whole list, even though the NOTE before it could be written.
  EXPECT_EQ("false", Global("second"));
  EXPECT_TRUE(m_capture->Contains("An object of class code 0 cannot be saved"))
      << m_capture->GetText();
  // The file still holds the first save: one object.
  EXPECT_EQ("1", Global("count"));
}

TEST_F(SaveGameScriptApiTest, ObjectsHandedToASlotAndOnesKeptByARolledBackReadStayValid) {
  // This Deserialize keeps a reference to the half-read object and then reports failure, which
  // rolls the read back. The forced collections drop whatever nothing else holds, so a wrongly
  // released object would show in the calls that follow.
  Run(R"(
    function Box:Deserialize(save)
      stored = self
      return false
    end
    local slot = SaveGameManager:Create('Campaign', 1)
    written = slot:Serialize({Box('BOXX'), GameObjectManager:ConstructLocal('BOXX')})
    collectgarbage('collect')
    count = #slot:Deserialize()
    collectgarbage('collect')
    local newer = GameObjectManager:ConstructLocal('BOXX')
    answers = stored:GetGOID() .. ',' .. tostring(stored:GetParent()) .. ',' ..
              stored:GetNumChildren() .. ',' .. tostring(stored == newer)
  )");
  EXPECT_EQ("true", Global("written"));
  EXPECT_EQ("0", Global("count"));
  // The kept object is detached: no id, no parent, no children. It also must not compare equal to
  // the newer object, as it would if its old place were reused for that one.
  EXPECT_EQ("-1,nil,0,false", Global("answers"));
  EXPECT_EQ(2, Objects());  // the one written and the newer one
}

TEST_F(SaveGameScriptApiTest, ObjectsMadeByScriptConstructorsWriteWhatTheirClassReads) {
  // Objects that never met the manager (a script constructor's), saved with
  // a class whose schema has a saved value: each writes the value, so the
  // save reads back whole.
  Run(R"(
    class 'Crate' (GameObject)
    function Crate:__init(id) GameObject.__init(self, id) end
    Crate.AttributeDescriptions = AttributeDescriptionList()
    Crate.AttributeDescriptions:AddAttribute('int', 'hits', { serialize = 1, max = 255, default = 4 })
    function ConstructFromClassID(id) if id == 'CRAT' then return Crate(id) end end
    local managed = GameObjectManager:Construct('CRAT')
    managed:SetAttribute('hits', 9)
    managed:AddChild(Crate('CRAT'))
    local slot = SaveGameManager:Create('Campaign', 1)
    saved = slot:Save({managed, Crate('CRAT')})
    local objects = slot:Load()
    hits = ''
    for i = 1, #objects do hits = hits .. objects[i]:GetAttribute('hits') .. ';' end
  )");
  EXPECT_EQ("true", Global("saved"));
  // The managed crate has its 9; the child and the second listed crate never had a value set, so
  // both write the default 4.
  EXPECT_EQ("9;4;4;", Global("hits")) << m_capture->GetText();
}

TEST_F(SaveGameScriptApiTest, ConstantsAndFixedAnswers) {
  Run(R"(
    values = table.concat({SaveError.ERROR_SUCCESS, SaveError.NAND_RESULT_OK, SaveError.ERROR_CRC_FAILED,
      SaveError.NAND_CHECK_HOME_INSSPACE, SaveError.SCE_UTILITY_SAVEDATA_ERROR_LOAD_NO_MS,
      SaveError.SCE_UTILITY_SAVEDATA_ERROR_MC_SECUREFILE_FULL,
      SaveGame.SAVE_OK, SaveGame.SAVE_CORRUPT, SaveGame.SAVE_INITIAL_DATA, SaveGame.SAVE_INVALID,
      select_save_device(), SaveGameManager:Initialise(), SaveGameManager:FlushPlayerSaves(0)}, ',')
    answers = tostring(SaveGameManager:Reset()) .. tostring(SaveGameManager:IsDevicePresent())
    local slot = SaveGameManager:Create(0, 'Player slot', 5)
    slot:SetName('ignored')
    slot:SetDescription('ignored')
    slot:SetRichSaveGameData('a', 'b', 'c', 'd', 'e')
    slot:SetDevice()
    device = slot:GetDevice()
    sameSlot = SaveGameManager:Create(slot:GetName(), 9):GetVersion()
    unsupported = slot:ReadAttrib('float')
  )");
  // Ten constants come first, six from SaveError and four from SaveGame. The last three numbers,
  // 1,0,0, are the answers of select_save_device, Initialise and FlushPlayerSaves.
  EXPECT_EQ("0,0,1,1,19,61,0,1,2,3,1,0,0", Global("values"));
  EXPECT_EQ("truetrue", Global("answers"));
  EXPECT_EQ("1", Global("device"));
  // Creating a slot under a name already in memory returns the existing one, so the version stays
  // 5 and the 9 is ignored.
  EXPECT_EQ("5", Global("sameSlot"));
  EXPECT_EQ("0", Global("unsupported"));
  EXPECT_TRUE(m_capture->Contains("unsupported type"));
}

// The flush answers 0 whether or not the player is registered, so the assert count is what tells
// the two cases apart.
TEST_F(SaveGameScriptApiTest, FlushingTheSavesOfAnUnregisteredPlayerIsReported) {
  RegisterPlayer(1, 7);
  Run("registered = SaveGameManager:FlushPlayerSaves(3)");
  EXPECT_EQ("0", Global("registered"));
  EXPECT_EQ(0, m_capture->CountAsserts());

  UnregisterPlayer(1);
  Run("unregistered = SaveGameManager:FlushPlayerSaves(1)");
  // Registers player 1 again before the checks, as this fixture's TearDown does nothing about the
  // player registry and later tests would find the player missing.
  RegisterPlayer(1, 0);
  EXPECT_EQ("0", Global("unregistered"));
  EXPECT_EQ(1, m_capture->CountAsserts());
  EXPECT_TRUE(m_capture->Contains("PlayerToUser(player) != -1"));
  EXPECT_TRUE(m_capture->Contains("Can't flush the saves of a non-registered player"));
}

TEST_F(SaveGameScriptApiTest, BadArgumentsAreReported) {
  Run(R"(
    local slot = SaveGameManager:Create('Slot', 1)
    notTable = slot:Serialize(5)
    notTableSave = slot:Save(5)
    castOk = pcall(function() slot:Serialize({5}) end)
  )");
  EXPECT_EQ("false", Global("notTable"));
  EXPECT_EQ("false", Global("notTableSave"));
  // A wrong argument is reported and answered with false, but a wrong element inside a table
  // raises a Lua error, hence the pcall.
  EXPECT_EQ("false", Global("castOk"));
  EXPECT_TRUE(m_capture->Contains("Serialize argument must be a table of GameObjects"));
  EXPECT_TRUE(m_capture->Contains("Save argument must be a table of GameObjects"));
  // Passes when the folder is missing or empty. The exists() test comes first because is_empty()
  // throws on a missing path.
  EXPECT_FALSE(fs::exists(SaveFolder()) && !fs::is_empty(SaveFolder()));
}

TEST_F(SaveGameScriptApiTest, DamagedAndForgedSavesLoadNothingAndStayOnDisk) {
  Run(R"(
    slot = SaveGameManager:Create('Slot', 1)
    local note = GameObjectManager:Construct('NOTE')
    note:SetAttribute('text', 'kept')
    slot:Save({note})
    fileName = slot:GetName()
  )");
  // The slot's name doubles as its file name in the save folder.
  const fs::path path = SaveFolder() / Global("fileName");
  const std::vector<unsigned char> good = LoadBytes(path);
  // Stops the test here, since the code below indexes and slices these bytes.
  ASSERT_FALSE(good.empty());
  // Counted with the note already made, so an object left behind by a failed load would raise it.
  const int objects = Objects();

  // Every way a file fails its length or checksum, and a good checksum over objects that
  // claim more than the file holds: nothing is loaded and the last error is 1, once.
  std::vector<unsigned char> flipped = good;
  flipped.back() ^= 1;
  std::vector<unsigned char> longer = good;
  longer[0] ^= 1;  // the length field one off
  cBitStream forged;
  const unsigned char payload[] = {1, 'N', 'O', 'T', 'E', 0, 0, 0, 0, 0xFF, 0x7F, 'x'};
  forged.WriteBytes(payload, sizeof payload);
  // The header is 8 bytes long, so the 7-byte row cuts into it and the 8-byte row leaves no
  // payload.
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
  } bad[] = {
      {"empty", {}},
      {"one byte", {good.front()}},
      {"truncated header", std::vector<unsigned char>(good.begin(), good.begin() + 7)},
      {"header alone", std::vector<unsigned char>(good.begin(), good.begin() + 8)},
      {"truncated payload", std::vector<unsigned char>(good.begin(), good.end() - 2)},
      {"bad CRC", flipped},
      {"length field", longer},
      {"forged objects", SaveFile::MakeImage(forged)},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    StoreBytes(path, c.bytes);
    // Reading the last error clears it, so the second read gives 0.
    Run("loaded = #slot:Load() firstError = SaveGameManager:GetLastError() secondError = "
        "SaveGameManager:GetLastError()");
    EXPECT_EQ("0", Global("loaded"));
    EXPECT_EQ("1", Global("firstError"));
    EXPECT_EQ("0", Global("secondError"));
    EXPECT_EQ(objects, Objects());
    // A failed load neither deletes nor rewrites the file.
    EXPECT_EQ(c.bytes, LoadBytes(path));
  }
  // A missing file loads nothing and is no error.
  fs::remove(path);
  Run("loaded = #slot:Load() firstError = SaveGameManager:GetLastError()");
  EXPECT_EQ("0", Global("loaded"));
  EXPECT_EQ("0", Global("firstError"));

  // The same slot, after all the failed loads, still loads the good bytes once they are back.
  StoreBytes(path, good);
  Run("local objects = slot:Load() text = objects[1]:GetAttribute('text')");
  EXPECT_EQ("kept", Global("text"));
}
}  // namespace
