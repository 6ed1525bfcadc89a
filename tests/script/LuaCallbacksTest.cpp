/*
 * Checks calls from C++ into Lua made through luabind: global functions by name, stored function
 * objects, and virtual handlers that a script class may override. A failing script is reported and
 * turned into an empty optional, false or zero, so no exception reaches the C++ caller. The
 * fixture opens luabind on the state and then binds the small classes below; Press leads through
 * the virtual OnButton into LuaWidget and from there to the script's member or the C++ default.
 * Later tests cover who keeps an object alive while garbage is collected.
 */
#include "script/LuaCallbacks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "LuaTestSupport.h"

namespace {

// An engine class with an overridable handler, and its script-derived wrapper.
struct Widget {
  virtual ~Widget() = default;
  // Adding 100 marks a result as coming from this default: button 3 gives 103, which none of the
  // script handlers would return for it.
  virtual int OnButton(int button) { return 100 + button; }
  // Gives the tests a C++ entry point that reaches OnButton by virtual dispatch, so a script
  // override is found the way engine code would find it.
  int Press(int button) { return OnButton(button); }
  int m_value = 5;
};

// Instances made by script classes are of this type. wrap_base ties the C++ object to its Lua
// object, which is what lets the override look up a script member by name.
struct LuaWidget : Widget, luabind::wrap_base {
  int OnButton(int button) override { return CallLuaHandler<int>(*this, "OnButton", button); }
  // The qualified call bypasses virtual dispatch. Without it, a script handler calling
  // Widget.OnButton would be dispatched back to itself and recurse without end.
  static int default_OnButton(Widget* self, int button) { return self->Widget::OnButton(button); }
};

// An engine-owned object: scripts reach it by pointer and never delete it.
int g_managerDestroyed = 0;
struct Manager {
  ~Manager() { ++g_managerDestroyed; }
  int Count() const { return 3; }
};

struct Thing {
  int id = 1;
};

class LuaCallbacksTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    // luabind has to be opened on the state before module() can register classes in it.
    OpenLuabindOnState(m_L);
    using namespace luabind;
    // OnButton is given two functions: the virtual one, and the default used when a script class
    // has no member of its own or calls Widget.OnButton explicitly. Manager gets no constructor,
    // so scripts can use one but not make one.
    module(m_L)[class_<Widget, LuaWidget>("Widget")
                    .def(constructor<>())
                    .def("OnButton", &Widget::OnButton, &LuaWidget::default_OnButton)
                    .def("Press", &Widget::Press)
                    .def_readwrite("value", &Widget::m_value),
                class_<Manager>("Manager").def("Count", &Manager::Count),
                class_<Thing>("Thing").def(constructor<>())];
    // The unary plus turns each lambda into a plain function pointer, from which def can deduce
    // the signature.
    module(m_L)[def(
                    "FailLogic", +[] { throw std::length_error("past the bound of 16 bytes"); }),
                def(
                    "FailRuntime", +[] { throw std::runtime_error("the disk is full"); })];
  }
  void TearDown() override {
    // luabind keeps this callback globally, not per state, so it is cleared here to keep it from
    // carrying over into later tests.
    luabind::set_pcall_callback(nullptr);
    LuaHostTest::TearDown();
  }
  // The pointer is borrowed from the Lua object named by the global; it is good only as long as
  // something still holds that object.
  Widget* Object(const char* name) {
    return luabind::object_cast<Widget*>(luabind::globals(m_L)[name]);
  }
};

TEST_F(LuaCallbacksTest, AFailingGlobalIsReportedWithItsNameAndTraceback) {
  Run("function OnFrame() error('frame broke') end");
  EXPECT_FALSE(CallLuaGlobalVoid(m_L, "OnFrame"));
  EXPECT_EQ(lua_gettop(m_L), 0);
  std::string log = ReadLog();
  EXPECT_NE(log.find("Lua Error: When calling function OnFrame\r\n\t[string \"function OnFrame() "
                     "error('frame broke') "
                     "end\"]:1: frame broke\r\n\tstack traceback:"),
            std::string::npos)
      << log;
  EXPECT_EQ(m_capture->CountAsserts(), 2) << "one report of the host and one of the reporter";
}

// An engine function that throws a standard error gives the script its words, without the
// C++ class name before them.
TEST_F(LuaCallbacksTest, AnEngineFunctionsErrorReachesTheScriptAsItsOwnWords) {
  for (const auto& [call, words] :
       {std::pair<const char*, const char*>{"FailLogic()", "past the bound of 16 bytes"},
        {"FailRuntime()", "the disk is full"}}) {
    // The script catches the error itself with pcall and hands the message out through the global
    // failure, so the chunk as a whole succeeds.
    const std::string code =
        std::string("local ok, message = pcall(function() ") + call + " end) failure = message";
    ASSERT_EQ(luaL_dostring(m_L, code.c_str()), 0) << lua_tostring(m_L, -1);
    lua_getglobal(m_L, "failure");
    const char* message = lua_tostring(m_L, -1);
    EXPECT_STREQ(message ? message : "", words);
    lua_pop(m_L, 1);
  }
}

TEST_F(LuaCallbacksTest, AResultThatCannotBeConvertedReportsTheExpectedType) {
  // The result comes back as an optional. 'text' cannot become an int, so the first is empty and
  // the report names the type; 41 + 1 arrives as 42.
  Run("function GetNumber() return 'text' end function GetGood() return 41 + 1 end");
  EXPECT_FALSE(CallLuaGlobal<int>(m_L, "GetNumber"));
  EXPECT_EQ(*CallLuaGlobal<int>(m_L, "GetGood"), 42);
  EXPECT_EQ(lua_gettop(m_L), 0);
  EXPECT_TRUE(m_capture->Contains(
      "Lua Error: When calling function GetNumber\nCouldnt convert return value "
      "(unable to make cast) expected int\n"))
      << m_capture->GetText();
}

TEST_F(LuaCallbacksTest, AScriptConstructorThatGivesNoObjectIsReportedNotThrown) {
  // Two ways of yielding no object are covered: returning a value of the wrong kind here, and
  // raising an error in ConstructLuaEvent below. Both must give an empty optional.
  Run("function ConstructFromClassID(code) return 'not an object' end");
  boost::optional<Thing*> made = CallLuaGlobal<Thing*>(m_L, "ConstructFromClassID", 1234);
  EXPECT_FALSE(made);
  EXPECT_TRUE(m_capture->Contains(
      "When calling function ConstructFromClassID\nCouldnt convert return value ("))
      << m_capture->GetText();
  EXPECT_TRUE(m_capture->Contains("Thing*"));
  Run("function ConstructLuaEvent(name) error('no such event') end");
  EXPECT_FALSE(CallLuaGlobal<Thing*>(m_L, "ConstructLuaEvent", "Tick"));
  EXPECT_TRUE(m_capture->Contains("When calling function ConstructLuaEvent\n"));
  EXPECT_EQ(lua_gettop(m_L), 0);
}

TEST_F(LuaCallbacksTest, AFailingStoredCallbackIsReportedWithoutAName) {
  Run("function cb(n) if n > 1 then error('callback broke') end calls = (calls or 0) + 1 end");
  luabind::object function = luabind::globals(m_L)["cb"];
  // With 1 the callback gets past its check and sets calls to 1. With 2 it fails before the
  // increment, so calls stays at 1.
  LuaFunctionCallback(function, 1);
  LuaFunctionCallback(function, 2);
  EXPECT_EQ(lua_gettop(m_L), 0);
  EXPECT_EQ(luabind::object_cast<int>(luabind::globals(m_L)["calls"]), 1);
  std::string log = ReadLog();
  // A stored function has no name to report, so the chunk position follows "Lua Error: " directly.
  EXPECT_NE(log.find("Lua Error: [string"), std::string::npos) << log;
  EXPECT_EQ(log.find("When calling function"), std::string::npos);

  Run("function yes(a) return a == 'x' end");
  EXPECT_TRUE(LuaPredicateCallback(luabind::object(luabind::globals(m_L)["yes"]), "x"));
  EXPECT_FALSE(LuaPredicateCallback(luabind::object(luabind::globals(m_L)["yes"]), "y"));
  // cb raises an error for 5 as it did for 2, and a predicate that fails has to answer something.
  EXPECT_FALSE(LuaPredicateCallback(function, 5)) << "false after a reported failure";
}

TEST_F(LuaCallbacksTest, HandlersRunTheScriptMemberOrTheEngineDefault) {
  Run(R"(
    class 'Quiet' (Widget)
    function Quiet:__init() Widget.__init(self) end
    class 'Loud' (Widget)
    function Loud:__init() Widget.__init(self) end
    function Loud:OnButton(b) return b * 2 end
    class 'Louder' (Loud)
    function Louder:__init() Loud.__init(self) end
    class 'Both' (Widget)
    function Both:__init() Widget.__init(self) end
    function Both:OnButton(b) return Widget.OnButton(self, b) + 1000 end
    quiet, loud, louder, both = Quiet(), Loud(), Louder(), Both()
  )");
  // Quiet has no handler, so the default gives 100 + 3. Loud doubles 3 to 6, and Louder uses
  // Loud's handler for 4 * 2. Both calls the default first: 100 + 1, then 1000 more.
  EXPECT_EQ(Object("quiet")->Press(3), 103);
  EXPECT_EQ(Object("loud")->Press(3), 6);
  EXPECT_EQ(Object("louder")->Press(4), 8) << "a Lua base class's handler is inherited";
  EXPECT_EQ(Object("both")->Press(1), 1101);
  EXPECT_EQ(m_capture->CountAsserts(), 0) << m_capture->GetText();
  EXPECT_EQ(lua_gettop(m_L), 0);
}

TEST_F(LuaCallbacksTest, AFailingHandlerIsReportedAndTreatedAsNotHandledEachTime) {
  Run(R"(
    class 'Broken' (Widget)
    function Broken:__init() Widget.__init(self) end
    function Broken:OnButton(b) error('button broke') end
    class 'Silent' (Widget)
    function Silent:__init() Widget.__init(self) end
    function Silent:OnButton(b) end
    broken, silent = Broken(), Silent()
  )");
  // A failed handler yields the zero of its return type, and the failure does not stop the same
  // object from being pressed again.
  EXPECT_EQ(Object("broken")->Press(1), 0);
  EXPECT_EQ(Object("broken")->Press(1), 0);
  std::string log = ReadLog();
  std::size_t first = log.find("Lua Error: When calling function OnButton\r\n");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("When calling function OnButton", first + 10), std::string::npos)
      << "called again";
  EXPECT_NE(log.find("button broke"), std::string::npos);

  // The handler runs without an error but returns nothing, which cannot be converted to int; that
  // is reported too and also gives 0.
  EXPECT_EQ(Object("silent")->Press(1), 0);
  EXPECT_TRUE(m_capture->Contains(
      "When calling function OnButton\nCouldnt convert return value (unable to make cast) "
      "expected int"))
      << m_capture->GetText();
  EXPECT_EQ(lua_gettop(m_L), 0);
}

TEST_F(LuaCallbacksTest, AHandlerThatDropsItsOwnObjectRunsToItsEnd) {
  // The handler clears the global that names its own object and collects twice, because Lua
  // finalizes a userdata in one cycle and frees its memory in a later one. Reading self.value
  // afterwards works only if the running call still holds the object: 5 + 2 gives 7.
  Run(R"(
    class 'Dropper' (Widget)
    function Dropper:__init() Widget.__init(self) end
    function Dropper:OnButton(b)
      dropper = nil
      collectgarbage('collect')
      collectgarbage('collect')
      return self.value + b
    end
    dropper = Dropper()
  )");
  EXPECT_EQ(Object("dropper")->Press(2), 7);
  // The call has returned and no longer holds the object, so it can be finalized here rather than
  // at teardown.
  Run("collectgarbage('collect')");
}

TEST_F(LuaCallbacksTest, EngineOwnedObjectsOutliveTheirLastScriptReference) {
  // The counter is shared by the whole program, so it starts again from zero here.
  g_managerDestroyed = 0;
  {
    Manager manager;
    // Assigning a raw pointer gives Lua a reference without ownership. Collecting it must leave
    // the counter at 0; only the end of the C++ scope raises it to 1.
    luabind::globals(m_L)["manager"] = &manager;
    Run("count = manager:Count() manager = nil collectgarbage('collect') "
        "collectgarbage('collect')");
    EXPECT_EQ(luabind::object_cast<int>(luabind::globals(m_L)["count"]), 3);
    EXPECT_EQ(g_managerDestroyed, 0);
  }
  EXPECT_EQ(g_managerDestroyed, 1);
  ASSERT_NE(luaL_dostring(m_L, "Manager()"), 0) << "scripts cannot make one either";
  lua_pop(m_L, 1);
}

TEST_F(LuaCallbacksTest, SelfReferencesKeepTheObjectAndCopiesTakeTheirOwn) {
  LuaSelfRef empty;
  EXPECT_EQ(empty.Get(), LuaSelfRef::kNoReference);
  // Mode 'v' makes the table's values weak, so probe[1] does not keep its table alive. Whether it
  // survives a collection then depends on the references under test.
  Run("probe = setmetatable({}, { __mode = 'v' }) probe[1] = {}");
  lua_getglobal(m_L, "probe");
  lua_rawgeti(m_L, -1, 1);
  LuaSelfRef first;
  first.SetFromStackTop();
  // Stack slots are strong references too; left in place, they would keep the object alive and
  // hide a lost reference.
  lua_settop(m_L, 0);
  {
    LuaSelfRef second(first);
    EXPECT_TRUE(second.IsSet());
    // The copy holds a reference number of its own, so releasing the first cannot free what the
    // second still needs.
    EXPECT_NE(second.Get(), first.Get());
    first.Release();
    EXPECT_EQ(first.Get(), LuaSelfRef::kNoReference);
    Run("collectgarbage('collect') alive = probe[1] ~= nil");
    EXPECT_TRUE(luabind::object_cast<bool>(luabind::globals(m_L)["alive"]));
  }
  // The second reference went out of scope at the brace above, so this collection clears the weak
  // entry.
  Run("collectgarbage('collect') alive = probe[1] ~= nil");
  EXPECT_FALSE(luabind::object_cast<bool>(luabind::globals(m_L)["alive"]))
      << "the last reference is gone";
}

TEST(LuaErrorsTest, TypeNamesAreReadable) {
  EXPECT_EQ(ReportTypeName(&typeid(int)), cString("int"));
  EXPECT_EQ(ReportTypeName(nullptr), cString("(no typename available)"));
  EXPECT_EQ(ReportTypeName(std::string()), cString("(no typename available)"));
}

}  // namespace
