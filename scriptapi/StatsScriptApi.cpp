// Script family: statistics. Writes and flushes are accepted and stored
// nowhere; every query answers false at once, and its callback is neither kept
// nor called.
#include <cstdint>

#include <luabind/luabind.hpp>

#include "scriptapi/FixedAnswers.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {
struct XboxDataTypeConstants {};
using Object = const luabind::object&;
}  // namespace

void RegisterStatsScriptApi(lua_State* L) {
  using luabind::class_;
  using luabind::def;
  using luabind::value;
  luabind::module(
      L)[def("ClearStatsView", &AnswerTrue<int>), def("FlushStats", &AnswerTrue<>),
         def("WriteStats", &AnswerTrue<uint32_t, int, Object>),
         def("GetStatsPlayer", &AnswerFalse<Object, int, int, Object>),
         def("GetStatsViewFriends", &AnswerFalse<Object, int, int, int, Object, int>),
         def("GetStatsViewPlayer", &AnswerFalse<Object, int, int, Object, int>),
         def("GetStatsViewRank", &AnswerFalse<Object, int, int, Object, int>),
         class_<XboxDataTypeConstants>("XboxDataType")
             .enum_("constants")
                 [value("XUSER_DATA_TYPE_INT32", 0), value("XUSER_DATA_TYPE_INT64", 1),
                  value("XUSER_DATA_TYPE_DOUBLE", 2), value("XUSER_DATA_TYPE_UNICODE", 3),
                  value("XUSER_DATA_TYPE_FLOAT", 4), value("XUSER_DATA_TYPE_BINARY", 5),
                  value("XUSER_DATA_TYPE_DATETIME", 6), value("XUSER_DATA_TYPE_NULL", 7)]];
}
