/*
 * Builds the JSON text in out_ by appending, one call per token, and each call returns the writer
 * so calls chain. hasMembers_ is a stack with one flag per open object or array, telling whether
 * it already holds a value. afterKey_ marks that the next value belongs to the key just written.
 * End pops the stack, so each End must match an earlier Begin, and text() is whole JSON only once
 * the stack is empty again.
 */
#include "unitpanel/core/json_writer.h"

#include "common/text_encoding.h"

namespace glacien::unitpanel {

void JsonWriter::BeforeValue() {
  // A key already wrote the comma for its member, so the value that follows it gets none.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // At the top level the stack is empty and no comma is ever written.
  if (!hasMembers_.empty()) {
    if (hasMembers_.back()) out_ += ',';
    hasMembers_.back() = true;
  }
}

void JsonWriter::Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  // Escaping runs over the converted text; bytes of 0x80 and above fall to the default branch and
  // are copied unchanged.
  for (const char ch : Utf8FromStored(text)) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out_ += "\\u00";
          out_ += kHex[byte >> 4];
          out_ += kHex[byte & 0xF];
        } else {
          out_ += ch;
        }
    }
  }
  out_ += '"';
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_ += '{';
  hasMembers_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  hasMembers_.pop_back();
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  hasMembers_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  hasMembers_.pop_back();
  out_ += ']';
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  Quoted(name);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  Quoted(text);
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

}  // namespace glacien::unitpanel
