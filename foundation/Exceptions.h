#pragma once
// The engine's exception types. orin_exception carries its message as UTF-8;
// file_exception reports a path as "File Exception: <path>".

#include <stdexcept>
#include <string>

#include "foundation/String.h"

class orin_exception : public std::runtime_error {
 public:
  explicit orin_exception(const cString& message);
  explicit orin_exception(const std::string& message);
};

class file_exception : public orin_exception {
 public:
  explicit file_exception(const cString& path);
};
