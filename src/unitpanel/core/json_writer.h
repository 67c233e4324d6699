#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glacien::unitpanel {

// Writes one JSON value on one line. The caller pairs Begin and End; a member's Key comes before
// its value. Strings are the program's UTF-8 texts and come out as valid UTF-8
// whatever they hold.
class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  const std::string& text() const { return out_; }

 private:
  // A comma before every value of an object or array but its first.
  void BeforeValue();
  void Quoted(std::string_view text);

  std::string out_;
  std::vector<bool> hasMembers_;
  bool afterKey_ = false;
};

}  // namespace glacien::unitpanel
