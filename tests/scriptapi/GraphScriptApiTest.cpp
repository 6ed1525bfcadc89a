#include <gtest/gtest.h>

#include "tests/scriptapi/WorldScriptTestSupport.h"
#include "tests/support/Paths.h"

namespace {

class GraphScriptApiTest : public WorldScriptApiTest {
 protected:
  void SetUp() override {
    WorldScriptApiTest::SetUp();
    Run(R"(
      function names(list, of)
        local text = ''
        for _, n in ipairs(list) do text = text .. (of[n:GetGOID()] or '?') end
        return text
      end
      function collect(iterator, of)
        local text = ''
        for n in iterator do text = text .. (of[n:GetGOID()] or '?') end
        return text
      end
    )");
  }
  // A graph module in the test folder: nodes P and Q labelled "a" and "b", joined by R.
  void WritePQRModule(const std::string& name) {
    WriteFile(name + ".lua", R"(
      runs = (runs or 0) + 1
      local p, q, r = node(0, 0), node(100, 0), node(50, 10)
      return { { {'a', p}, {'b', q} }, { {r, 'a', 'b'} } }
    )");
  }
};

TEST_F(GraphScriptApiTest, AGraphBuiltInLuaGivesTheSamePathsEveryRun) {
  Run(R"(
    P, Q, R = node(0, 0), node(100, 0), node(50, 10)
    of = { [P:GetGOID()] = 'P', [Q:GetGOID()] = 'Q', [R:GetGOID()] = 'R' }
    g = Graph()
    g:AddNode('a', P) g:AddNode('b', Q)
    g:AddNeighbour(P, R) g:AddNeighbour(R, Q) g:AddNeighbour(Q, R) g:AddNeighbour(R, P)
    path = names(GetPath(g, P, Q), of)
    same = true
    for i = 1, 20 do if names(GetPath(g, P, Q), of) ~= path then same = false end end
    back = names(GetPath(g, Q, P), of)
    self = #GetPath(g, P, P)
    nodes = collect(g:GetNodes(), of)
    aroundR = collect(g:GetNeighbours(R), of)
    labelled = g:GetNode('b') == Q
    noR = #GetPath(g, P, Q, function(n) return n ~= R end)
    noQ = #GetPath(g, P, Q, function(n) return n ~= Q end)
    all = names(GetPath(g, P, Q, function(n) return true end), of)
    empty = collect(Graph():GetNodes(), of)
    -- A filter given inside a coroutine runs, as every callback, on the main state.
    coroutine.wrap(function()
      fromCoroutine = names(GetPath(g, P, Q, function(n)
        onMain = coroutine.running() == nil
        return true
      end), of)
    end)()
  )");
  EXPECT_EQ(Global("fromCoroutine"), "RQ");
  EXPECT_EQ(Global("onMain"), "true");
  EXPECT_EQ(Global("path"), "RQ");
  EXPECT_EQ(Global("same"), "true");
  EXPECT_EQ(Global("back"), "RP");
  EXPECT_EQ(Global("self"), "0");
  EXPECT_EQ(Global("nodes"), "PQR");
  EXPECT_EQ(Global("aroundR"), "PQ");
  EXPECT_EQ(Global("labelled"), "true");
  EXPECT_EQ(Global("noR"), "0");
  EXPECT_EQ(Global("noQ"), "0") << "a rejected goal gives no path";
  EXPECT_EQ(Global("all"), "RQ");
  EXPECT_EQ(Global("empty"), "");
}

TEST_F(GraphScriptApiTest, TheEnginesExceptionsAreScriptErrorsAtTheCall) {
  Run("g = Graph() a = node(0, 0) g:AddNode('a', a) stranger = node(5, 5)");
  EXPECT_NE(Error("g:GetNode('nowhere')").find("No labeled node with that label found"),
            std::string::npos);
  EXPECT_NE(Error("g:GetNeighbours(stranger)").find("Node not in graph"), std::string::npos);
  EXPECT_NE(Error("GetPath(g, stranger, a)").find("Node not in graph"), std::string::npos);
  EXPECT_EQ(Error("GetPath(g, a, nil)"), "");
}

// A filter that raises is reported and rejects the node; the search and the script go on.
TEST_F(GraphScriptApiTest, AFilterThatRaisesIsReportedAndRejects) {
  Run(R"(
    A, B, C, D = node(0, 0), node(10, 0), node(20, 0), node(10, 30)
    of = { [A:GetGOID()] = 'A', [B:GetGOID()] = 'B', [C:GetGOID()] = 'C', [D:GetGOID()] = 'D' }
    g = Graph()
    g:AddNeighbour(A, B) g:AddNeighbour(B, C) g:AddNeighbour(A, D) g:AddNeighbour(D, C)
    path = names(GetPath(g, A, C, function(n) if n == B then error('no B') end return true end), of)
  )");
  EXPECT_EQ(Global("path"), "DC");
  EXPECT_TRUE(m_capture->Contains("no B")) << m_capture->GetText();
}

// A filter that refuses B the first time only: B stays open, and the entry for B that D
// queues later is taken, so the path runs D, B, C and B is asked twice.
TEST_F(GraphScriptApiTest, AFilterIsAskedAtEveryEntryTakenAndARefusedNodeStaysOpen) {
  Run(R"(
    A, B, C, D = node(0, 0), node(10, 0), node(20, 0), node(5, 1)
    of = { [A:GetGOID()] = 'A', [B:GetGOID()] = 'B', [C:GetGOID()] = 'C', [D:GetGOID()] = 'D' }
    g = Graph()
    g:AddNeighbour(A, B) g:AddNeighbour(A, D) g:AddNeighbour(D, B) g:AddNeighbour(B, C)
    asked = 0
    path = names(GetPath(g, A, C, function(n)
      if n == B then asked = asked + 1 return asked > 1 end
      return true
    end), of)
  )");
  EXPECT_EQ(Global("path"), "DBC");
  EXPECT_EQ(Global("asked"), "2");
}

TEST_F(GraphScriptApiTest, LoadGraphRunsTheModuleEachTimeAndGivesIndependentGraphs) {
  WritePQRModule("pqr");
  Run(R"(
    g1 = LoadGraph('pqr')
    g2 = LoadGraph('pqr')
    P, Q = g1:GetNode('a'), g1:GetNode('b')
    local R = GetPath(g1, P, Q)[1]
    of = { [P:GetGOID()] = 'P', [Q:GetGOID()] = 'Q', [R:GetGOID()] = 'R' }
    path = names(GetPath(g1, P, Q), of)
    aroundR = collect(g1:GetNeighbours(R), of)
    aroundP = collect(g1:GetNeighbours(P), of)
    separate = g2:GetNode('a') ~= P
    unloaded = package.loaded['pqr'] == nil
  )");
  EXPECT_EQ(Global("runs"), "2");
  EXPECT_EQ(Global("path"), "RQ");
  EXPECT_EQ(Global("aroundR"), "PQ");
  EXPECT_EQ(Global("aroundP"), "R");
  EXPECT_EQ(Global("separate"), "true");
  EXPECT_EQ(Global("unloaded"), "true");
}

// Broken modules end as script errors in the caller, with the cause: what the module
// returned wrong, or the module's own failure (not found, or its error), which the log has
// as well; what was built is freed (the sanitizer run sees no leak) and the state goes on.
TEST_F(GraphScriptApiTest, ABrokenModuleIsAScriptErrorAndBuildsNothing) {
  struct Case {
    const char* module;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"nothing", "return nil", "returned no table"},
      {"number", "return 7", "returned no table"},
      {"nonodes", "return { 5, {} }", "not a table of nodes"},
      {"badnode", "return { { {'a', 5} }, {} }", "node entry"},
      {"badlabel", "return { { {7, node(0, 0)} }, {} }", "node entry"},
      {"entry", "return { { 'x' }, {} }", "node entry"},
      {"noconnections", "return { { {'a', node(0, 0)} } }", "not a table of connections"},
      {"badconnection", "return { { {'a', node(0, 0)} }, { {'a', 'a', 'a'} } }",
       "connection entry"},
      {"unknown", "return { { {'a', node(0, 0)} }, { {node(1, 1), 'a', 'z'} } }",
       "No labeled node with that label found"},
      {"raises", "error('module fails')", "raises.lua:1: module fails"},
      {"missing__", nullptr, "LoadGraph(\"missing__\"): module 'missing__' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    if (c.text) WriteFile(std::string(c.module) + ".lua", c.text);
    const std::string error = Error(std::string("LoadGraph('") + c.module + "')");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The module's own failure is a failure of the engine's call into a script: the log has
  // it too, with the traceback, even where the caller's pcall catches the script error.
  EXPECT_TRUE(m_capture->Contains("Lua Error: "));
  EXPECT_TRUE(m_capture->Contains("module fails\nstack traceback:"));
  EXPECT_TRUE(m_capture->Contains("module 'missing__' not found:"));
  Run("collectgarbage() ok = 1");
  EXPECT_EQ(Global("ok"), "1");
}

// The graph holds its objects: a destroyed node stays in it with GOID -1, paths still run,
// and handles in a path table outlive a collected graph.
TEST_F(GraphScriptApiTest, HandlesKeptPastTheirObjectsAndGraphs) {
  Run(R"(
    local a, b, c = node(0, 0), node(10, 0), node(20, 0)
    g = Graph()
    g:AddNeighbour(a, b) g:AddNeighbour(b, c)
    GameObjectManager:Destroy(b)
    path = GetPath(g, a, c)
    count = #path
    middle = path[1]:GetGOID()
    g = nil
    collectgarbage()
    last = path[2]:GetX()
  )");
  EXPECT_EQ(Global("count"), "2");
  EXPECT_EQ(Global("middle"), "-1");
  EXPECT_EQ(Global("last"), "20");
}

}  // namespace

namespace {

// The demo's graph module, loaded from the source tree: six waypoints on a ring with a
// bridge across, so "a" to "d" crosses the middle.
TEST_F(GraphScriptApiTest, TheDemoGraphModuleGivesItsBridgePath) {
  Run(std::string("package.path = '") + vantrelltest::SourceDir() + "/demo/?.lua'");
  Run(R"(
    g = LoadGraph('Assets.Scripts.Graphs.Demo')
    a, d = g:GetNode('a'), g:GetNode('d')
    path = GetPath(g, a, d)
    steps = #path
    bridgeX, bridgeY = path[1]:GetX(), path[1]:GetY()
    reached = path[2] == d
    count = 0
    for n in g:GetNodes() do count = count + 1 end
    again = LoadGraph('Assets.Scripts.Graphs.Demo'):GetNode('a') ~= a
  )");
  EXPECT_EQ(Global("steps"), "2");
  EXPECT_EQ(Global("bridgeX"), "683");
  EXPECT_EQ(Global("bridgeY"), "384");
  EXPECT_EQ(Global("reached"), "true");
  EXPECT_EQ(Global("count"), "13") << "six waypoints and seven connectors";
  EXPECT_EQ(Global("again"), "true");
  EXPECT_EQ(m_capture->CountAsserts(), 0) << m_capture->GetText();
}

}  // namespace
