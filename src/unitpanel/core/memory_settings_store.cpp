/*
 * Keeps a settings key in memory as an optional map from value names to typed values, applying the
 * read and write rules of the store interface. A missing key and a missing value both fail reads
 * with SettingsError, and a value of another kind fails with an invalid-type error. Writes create
 * the key on demand, and DeleteKey removes it together with every value. SetWritesFail makes Put
 * and DeleteKey throw, which lets a read-only store be simulated. Date-times are kept as the eight
 * little-endian bytes of a double.
 */
#include "unitpanel/core/memory_settings_store.h"

#include <bit>

namespace glacien::unitpanel {

namespace {

// The assert ties the byte loops of the date-time read and write to an eight-byte double.
constexpr size_t kDateTimeSize = sizeof(double);
static_assert(kDateTimeSize == 8);

}  // namespace

StoredValue StoredValue::Dword(uint32_t value) {
  StoredValue v;
  v.kind = Kind::kDword;
  v.dword = value;
  return v;
}

StoredValue StoredValue::String(std::string value) {
  StoredValue v;
  v.kind = Kind::kString;
  v.text = std::move(value);
  return v;
}

StoredValue StoredValue::Binary(std::vector<uint8_t> value) {
  StoredValue v;
  v.kind = Kind::kBinary;
  v.bytes = std::move(value);
  return v;
}

StoredValue StoredValue::Other(std::string raw) {
  StoredValue v;
  v.kind = Kind::kOther;
  // The raw text goes into the same field String uses, so only kind tells the two apart.
  v.text = std::move(raw);
  return v;
}

MemorySettingsStore::MemorySettingsStore(StoredValues values) : key_(std::move(values)) {}

const StoredValue& MemorySettingsStore::Find(const std::string& name) const {
  // A deleted or never-created key fails the same way as a missing value.
  if (!key_) throw SettingsError(FailedToGetDataText(name));
  const auto it = key_->find(name);
  if (it == key_->end()) throw SettingsError(FailedToGetDataText(name));
  return it->second;
}

void MemorySettingsStore::Put(const std::string& name, StoredValue value) {
  // The check comes before the key is created, so a failing write leaves a missing key missing.
  if (writesFail_) throw SettingsError(FailedToSetDataText(name));
  if (!key_) key_.emplace();
  (*key_)[name] = std::move(value);
}

bool MemorySettingsStore::ValueExists(const std::string& name) {
  // Never throws; a missing key simply means no value.
  return key_ && key_->contains(name);
}

int32_t MemorySettingsStore::ReadInteger(const std::string& name) {
  const StoredValue& v = Find(name);
  if (v.kind != StoredValue::Kind::kDword) throw SettingsError(InvalidDataTypeText(name));
  // The stored 32 bits are reinterpreted as signed, so 0xFFFFFFFF reads as -1, the reverse of
  // WriteInteger's cast.
  return static_cast<int32_t>(v.dword);
}

bool MemorySettingsStore::ReadBool(const std::string& name) {
  // Any nonzero DWORD reads as true; a value of another kind throws from ReadInteger.
  return ReadInteger(name) != 0;
}

std::string MemorySettingsStore::ReadString(const std::string& name) {
  const StoredValue& v = Find(name);
  if (v.kind != StoredValue::Kind::kString) throw SettingsError(InvalidDataTypeText(name));
  return v.text;
}

double MemorySettingsStore::ReadDateTime(const std::string& name) {
  const StoredValue& v = Find(name);
  // Only a binary value of exactly eight bytes is accepted; a string or a seven-byte value throws.
  if (v.kind != StoredValue::Kind::kBinary || v.bytes.size() != kDateTimeSize) {
    throw SettingsError(InvalidDataTypeText(name));
  }
  // Little-endian as the registry stores it, whatever this machine's byte order.
  uint64_t bits = 0;
  // Byte i supplies bits 8i to 8i+7, so bytes 01 00 00 00 00 00 00 00 give bits == 1.
  for (size_t i = 0; i < kDateTimeSize; ++i) bits |= uint64_t{v.bytes[i]} << (8 * i);
  return std::bit_cast<double>(bits);
}

void MemorySettingsStore::WriteInteger(const std::string& name, int32_t value) {
  Put(name, StoredValue::Dword(static_cast<uint32_t>(value)));
}

void MemorySettingsStore::WriteBool(const std::string& name, bool value) {
  Put(name, StoredValue::Dword(value ? 1u : 0u));
}

void MemorySettingsStore::WriteString(const std::string& name, const std::string& value) {
  Put(name, StoredValue::String(value));
}

void MemorySettingsStore::WriteDateTime(const std::string& name, double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  std::vector<uint8_t> bytes(kDateTimeSize);
  // The inverse of the read: bytes[0] receives the lowest eight bits of the double.
  for (size_t i = 0; i < kDateTimeSize; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  Put(name, StoredValue::Binary(std::move(bytes)));
}

void MemorySettingsStore::DeleteKey() {
  if (writesFail_) throw SettingsError(FailedToDeleteKeyText());
  // Every value goes with the key; reads throw until a write recreates it.
  key_.reset();
}

}  // namespace glacien::unitpanel
