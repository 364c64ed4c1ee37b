// A small JSON reader for the dialog tests: parses the runtime's log, one object a line,
// into plain values that the tests can walk.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dialog_tests {

struct Json {
  enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
  bool boolean = false;
  long long number = 0;  // the log writes integers only
  std::string text;
  std::vector<Json> array;
  std::map<std::string, Json> object;

  const Json& operator[](const std::string& key) const;
  const Json& operator[](size_t index) const;
  bool Has(const std::string& key) const { return object.count(key) != 0; }
};

// Throws std::runtime_error on text that is not one JSON value.
Json ParseJson(const std::string& text);
// Every line of the file, parsed; an absent file gives none.
std::vector<Json> ReadLog(const std::string& path);
// The events of one kind, in order.
std::vector<Json> EventsOf(const std::vector<Json>& log, const std::string& event);

}  // namespace dialog_tests
