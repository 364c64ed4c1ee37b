// A small recursive-descent JSON reader for the dialog runtime's log lines.
#include "json_lines.h"

#include <fstream>
#include <stdexcept>

namespace dialog_tests {
namespace {

// Turns one line of text into a Json tree by recursive descent. Value looks at the next byte to
// choose a branch and calls itself for members and elements, while at_, the one cursor the methods
// share, only moves forward; Fail reports its position and throws. Document adds the check that
// nothing but blanks follows the value. The parser keeps a reference to the text, so the text must
// outlive it, as it does within ParseJson. ReadLog parses a file line by line, and EventsOf
// filters the result.
class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  Json Document() {
    Json value = Value();
    Blanks();
    if (at_ != text_.size()) Fail("trailing bytes");
    return value;
  }

 private:
  [[noreturn]] void Fail(const char* why) {
    throw std::runtime_error(std::string(why) + " at " + std::to_string(at_) + " in " + text_);
  }
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail("unexpected byte");
  }
  bool Word(const char* word) {
    std::string w(word);
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  std::string String() {
    Expect('"');
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) Fail("cut escape");
      char e = text_[at_++];
      if (e == 'u') {
        if (at_ + 4 > text_.size()) Fail("cut \\u");
        unsigned code = std::stoul(text_.substr(at_, 4), nullptr, 16);
        at_ += 4;
        if (code > 0xFF) Fail("the log writes bytes only");
        out += static_cast<char>(code);
      } else if (e == 'n') {
        out += '\n';
      } else if (e == 't') {
        out += '\t';
      } else if (e == 'r') {
        out += '\r';
      } else {
        out += e;
      }
    }
    Expect('"');
    return out;
  }

  Json Value() {
    Blanks();
    Json value;
    if (at_ >= text_.size()) Fail("no value");
    char c = text_[at_];
    if (c == '{') {
      value.type = Json::Type::Object;
      ++at_;
      if (Take('}')) return value;
      do {
        Blanks();
        std::string key = String();
        Expect(':');
        value.object[key] = Value();
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      value.type = Json::Type::Array;
      ++at_;
      if (Take(']')) return value;
      do {
        value.array.push_back(Value());
      } while (Take(','));
      Expect(']');
    } else if (c == '"') {
      value.type = Json::Type::String;
      value.text = String();
    } else if (Word("true") || Word("false")) {
      value.type = Json::Type::Bool;
      // at_ is now just past the word, and the letter before the final e tells the two apart: u in
      // true, s in false.
      value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
    } else if (Word("null")) {
      value.type = Json::Type::Null;
    } else {
      size_t end = at_;
      if (end < text_.size() && text_[end] == '-') ++end;
      while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
      if (end == at_) Fail("no value");
      value.type = Json::Type::Number;
      // Only the sign and the digits are taken, so 1.5 stops at the point and the caller then
      // fails on the rest.
      value.number = std::stoll(text_.substr(at_, end - at_));
      at_ = end;
    }
    return value;
  }

  const std::string& text_;
  size_t at_ = 0;
};

const Json& Missing() {
  // One shared null value, returned by reference, lets chained lookups run through absent keys
  // without adding them; its fields read as 0, false and empty.
  static const Json missing;
  return missing;
}

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  auto found = object.find(key);
  return found == object.end() ? Missing() : found->second;
}

const Json& Json::operator[](size_t index) const {
  // A selection of -1 converts to a huge size_t and so gives the missing value as well.
  return index < array.size() ? array[index] : Missing();
}

Json ParseJson(const std::string& text) { return Parser(text).Document(); }

std::vector<Json> ReadLog(const std::string& path) {
  std::vector<Json> events;
  std::ifstream file(path, std::ios::binary);
  // Each line must hold a value: an empty one throws.
  std::string line;
  while (std::getline(file, line)) events.push_back(ParseJson(line));
  return events;
}

std::vector<Json> EventsOf(const std::vector<Json>& log, const std::string& event) {
  std::vector<Json> found;
  for (const Json& entry : log) {
    if (entry["event"].text == event) found.push_back(entry);
  }
  return found;
}

}  // namespace dialog_tests
