# luabind's operators of bound objects (src/object_rep.cpp, dispatch_operator) as scripts
# reach them, compiled from a copy of that file with two mends:
# - an operator whose bound object is the right operand ("x" .. object, 5 + object) took
#   the left operand, a number or a string, as the object: an assertion in a debug build,
#   a null pointer in any other;
# - "no <operator> operator defined" (an object called, or in arithmetic) was raised with
#   the class name held in a std::string, whose destructor the error's longjmp skips: every
#   such script error leaked the name. The error is raised once that string is gone.
# A source that no longer reads as expected stops the configuration, so that a new luabind
# is looked at again.
set(luabind_object_rep "${LUABIND_SOURCE_DIR}/src/object_rep.cpp")
file(READ "${luabind_object_rep}" source)

function(luabind_object_rep_replace old new)
  string(FIND "${source}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${luabind_object_rep} differs from the expected luabind: mend it again")
  endif()
  string(REPLACE "${old}" "${new}" replaced "${source}")
  set(source "${replaced}" PARENT_SCOPE)
endfunction()

luabind_object_rep_replace(
  "      int dispatch_operator(lua_State* L)\n      {"
  "      int dispatch_operator_or_message(lua_State* L)\n      {")
luabind_object_rep_replace(
  "          object_rep* inst = get_instance(L, 1);\n          assert(inst);"
  "          object_rep* const first = get_instance(L, 1);\n          object_rep* inst = first ? first : get_instance(L, 2);\n          assert(inst);")
luabind_object_rep_replace(
  "              object_rep* inst2 = get_instance(L, 2);\n              if (!inst2)"
  "              object_rep* inst2 = get_instance(L, 2);\n              if (!first || !inst2)")
luabind_object_rep_replace(
  "              const_s, cls_name.c_str(), op_name);\n          return lua_error(L);\n      }\n"
  "              const_s, cls_name.c_str(), op_name);\n          return -1;\n      }\n\n      int dispatch_operator(lua_State* L)\n      {\n          int const results = dispatch_operator_or_message(L);\n          return results < 0 ? lua_error(L) : results;\n      }\n")

set(mended "${LUABIND_GENERATED_DIR}/object_rep.cpp")
file(WRITE "${mended}.new" "${source}")
configure_file("${mended}.new" "${mended}" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${luabind_object_rep}")
list(REMOVE_ITEM LUABIND_SOURCES "${luabind_object_rep}")
list(APPEND LUABIND_SOURCES "${mended}")
