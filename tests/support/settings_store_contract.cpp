/*
 * Runs one contract over any settings store. Each test makes a store through the maker, seeded
 * with raw values or with no key at all, and checks round trips of every type, the error texts for
 * missing, mistyped and foreign values, booleans read as DWORDs, replacing and deleting values,
 * and failed writes. Helper functions map a Type to the matching write, read or printable name, so
 * tests can loop over every pairing of types. Errors are compared by their exact SettingsError
 * text, built with the store's own text functions.
 */
#include "support/settings_store_contract.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace glacien::testing {
namespace {

using unitpanel::FailedToGetDataText;
using unitpanel::FailedToSetDataText;
using unitpanel::InvalidDataTypeText;
using unitpanel::SettingsError;
using unitpanel::SettingsStore;
using unitpanel::StoredValue;
using unitpanel::StoredValues;

// Runs `read` and returns the SettingsError's message, or "(no error)".
template <typename Fn>
std::string ErrorOf(Fn&& read) {
  try {
    read();
  } catch (const SettingsError& e) {
    return e.what();
  }
  return "(no error)";
}

// The four kinds of value the store's interface reads and writes.
enum class Type { kInteger, kBool, kString, kDateTime };

// Writes a fixed value of the given type (integer 7, true, "7" or date 7.0); only the stored type
// matters to the callers.
void WriteAs(SettingsStore& store, Type type, const std::string& name) {
  switch (type) {
    case Type::kInteger:
      store.WriteInteger(name, 7);
      break;
    case Type::kBool:
      store.WriteBool(name, true);
      break;
    case Type::kString:
      store.WriteString(name, "7");
      break;
    case Type::kDateTime:
      store.WriteDateTime(name, 7.0);
      break;
  }
}

// Reads and throws the result away, so a caller only sees whether the read throws.
void ReadAs(SettingsStore& store, Type type, const std::string& name) {
  switch (type) {
    case Type::kInteger:
      store.ReadInteger(name);
      break;
    case Type::kBool:
      store.ReadBool(name);
      break;
    case Type::kString:
      store.ReadString(name);
      break;
    case Type::kDateTime:
      store.ReadDateTime(name);
      break;
  }
}

const char* TypeName(Type type) {
  switch (type) {
    case Type::kInteger:
      return "integer";
    case Type::kBool:
      return "boolean";
    case Type::kString:
      return "string";
    case Type::kDateTime:
      return "date-time";
  }
  // Reached only when `type` holds a value outside the four enumerators.
  return "?";
}

constexpr Type kAllTypes[] = {Type::kInteger, Type::kBool, Type::kString, Type::kDateTime};

// Integers and booleans are both DWORDs; every other pairing is a type error.
bool SameStoredType(Type a, Type b) {
  // For example, a value written as a boolean and read as an integer is not a type error, so the
  // type-error test skips that pair and its reverse.
  const auto dword = [](Type t) { return t == Type::kInteger || t == Type::kBool; };
  return a == b || (dword(a) && dword(b));
}

// The literal holds an embedded NUL, so the string is built with sizeof minus the terminator;
// built from the pointer alone it would stop at the NUL.
constexpr char kControlBytes[] = "nul\0and \x01\x7F bytes";

TEST_P(SettingsStoreContract, EveryTypeRoundTrips) {
  ContractStore s = Make();
  // Both ends of int32_t are included, along with a negative, zero and a positive value.
  const std::vector<int32_t> integers{std::numeric_limits<int32_t>::min(), -10, 0, 33,
                                      std::numeric_limits<int32_t>::max()};
  // Strings with empty text, quotes, backslashes at the end, tabs, mixed line ends, UTF-8 given as
  // bytes and as universal names, control bytes, and text that looks like name=value syntax with
  // brackets and a semicolon.
  const std::vector<std::string> strings{
      "",
      "Speed Load Temp",
      "say \"hi\"",
      "C:\\path\\ends in \\",
      "tab\there",
      "two\nlines\r\nand CR\r",
      "K\xC3\xBChler \xE2\x9D\x84 \xE6\xB8\xA9\xE5\xBA\xA6",
      "K\u00FChler 5\u00B0C \u20AC",
      std::string(kControlBytes, sizeof kControlBytes - 1),
      "= \"Other\"=dword:1 [brackets] ; not a comment",
  };
  // Dates include zero, a negative, a fraction, a tiny magnitude, negative zero and the largest
  // double.
  const std::vector<double> dates{0.0,    -1.0, 46371.75,
                                  1e-300, -0.0, std::numeric_limits<double>::max()};

  for (size_t i = 0; i < integers.size(); ++i) {
    s.store->WriteInteger("Int" + std::to_string(i), integers[i]);
  }
  for (size_t i = 0; i < strings.size(); ++i) {
    s.store->WriteString("Str" + std::to_string(i), strings[i]);
  }
  for (size_t i = 0; i < dates.size(); ++i) {
    s.store->WriteDateTime("Date" + std::to_string(i), dates[i]);
  }
  s.store->WriteBool("Yes", true);
  s.store->WriteBool("No", false);
  // A value name holding quotes, a backslash and a tab must work as a name too.
  s.store->WriteString("odd \"name\"\\ with\ttab", "value");

  for (size_t i = 0; i < integers.size(); ++i) {
    EXPECT_EQ(s.store->ReadInteger("Int" + std::to_string(i)), integers[i]);
  }
  for (size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(s.store->ReadString("Str" + std::to_string(i)), strings[i]) << "string " << i;
  }
  for (size_t i = 0; i < dates.size(); ++i) {
    // Bit for bit, so -0.0 and the last digit of a fraction count.
    EXPECT_EQ(std::bit_cast<uint64_t>(s.store->ReadDateTime("Date" + std::to_string(i))),
              std::bit_cast<uint64_t>(dates[i]))
        << "date " << i;
  }
  EXPECT_TRUE(s.store->ReadBool("Yes"));
  EXPECT_FALSE(s.store->ReadBool("No"));
  EXPECT_EQ(s.store->ReadString("odd \"name\"\\ with\ttab"), "value");
}

TEST_P(SettingsStoreContract, AMissingValueReadsAsMissing) {
  // Runs twice, once with no key at all and once with a key holding only an unrelated DWORD; both
  // must give the get-data text, not the type error.
  for (const bool keyExists : {false, true}) {
    ContractStore s = keyExists ? Make(StoredValues{{"Other", StoredValue::Dword(1)}}) : Make();
    EXPECT_FALSE(s.store->ValueExists("Sensor2Warn"));
    for (const Type type : kAllTypes) {
      EXPECT_EQ(ErrorOf([&] { ReadAs(*s.store, type, "Sensor2Warn"); }),
                FailedToGetDataText("Sensor2Warn"))
          << TypeName(type) << (keyExists ? " in a key with other values" : " without a key");
    }
  }
}

TEST_P(SettingsStoreContract, AValueOfAnotherTypeFailsToRead) {
  for (const Type written : kAllTypes) {
    for (const Type read : kAllTypes) {
      // Of the 16 pairings, the 4 same-type pairs and the 2 integer/boolean pairs are skipped,
      // which leaves 10, each in a fresh store.
      if (SameStoredType(written, read)) continue;
      ContractStore s = Make();
      WriteAs(*s.store, written, "Sensor2Warn");
      EXPECT_TRUE(s.store->ValueExists("Sensor2Warn"));
      EXPECT_EQ(ErrorOf([&] { ReadAs(*s.store, read, "Sensor2Warn"); }),
                InvalidDataTypeText("Sensor2Warn"))
          << TypeName(written) << " read as " << TypeName(read);
    }
  }
}

TEST_P(SettingsStoreContract, ForeignValuesFailToReadButStay) {
  // Seeded with a 4-byte binary and a value of a kind the interface has no read for, given as raw
  // text.
  ContractStore s = Make(StoredValues{
      {"Next Remind", StoredValue::Binary({1, 2, 3, 4})},
      {"Multi", StoredValue::Other("hex(7):41,00,00,00,00,00")},
  });
  // A date-time is exactly 8 bytes; a shorter binary is not one.
  EXPECT_EQ(ErrorOf([&] { s.store->ReadDateTime("Next Remind"); }),
            InvalidDataTypeText("Next Remind"));
  for (const Type type : kAllTypes) {
    EXPECT_EQ(ErrorOf([&] { ReadAs(*s.store, type, "Multi"); }), InvalidDataTypeText("Multi"))
        << TypeName(type);
  }
  // Writing another value must leave both foreign values in place.
  s.store->WriteInteger("BootIndex", 33);
  EXPECT_TRUE(s.store->ValueExists("Multi"));
  EXPECT_TRUE(s.store->ValueExists("Next Remind"));
  EXPECT_EQ(s.store->ReadInteger("BootIndex"), 33);
}

TEST_P(SettingsStoreContract, BooleansAreDwordsTrueWhenNotZero) {
  ContractStore s = Make();
  const struct {
    int32_t stored;
    bool read;
  } cases[] = {{0, false}, {1, true}, {-1, true}, {2, true}, {INT32_MIN, true}};
  for (const auto& c : cases) {
    s.store->WriteInteger("FahrenCel", c.stored);
    EXPECT_EQ(s.store->ReadBool("FahrenCel"), c.read) << c.stored;
  }
  // The reverse holds as well: a written boolean reads as integer 1 or 0.
  s.store->WriteBool("Sensor3HL", true);
  EXPECT_EQ(s.store->ReadInteger("Sensor3HL"), 1);
  s.store->WriteBool("Sensor3HL", false);
  EXPECT_EQ(s.store->ReadInteger("Sensor3HL"), 0);
}

TEST_P(SettingsStoreContract, AWriteReplacesOneValueWithItsNewTypeAndKeepsTheRest) {
  ContractStore s = Make();
  s.store->WriteString("Sensor2", "Harddisk");
  s.store->WriteInteger("Sensor2Warn", 40);
  // Writing the same name as a string replaces the integer, so the name then fails to read as an
  // integer.
  s.store->WriteString("Sensor2Warn", "forty");
  EXPECT_EQ(s.store->ReadString("Sensor2Warn"), "forty");
  EXPECT_EQ(ErrorOf([&] { s.store->ReadInteger("Sensor2Warn"); }),
            InvalidDataTypeText("Sensor2Warn"));
  EXPECT_EQ(s.store->ReadString("Sensor2"), "Harddisk");
}

TEST_P(SettingsStoreContract, DeletingTheKeyRemovesEveryValue) {
  ContractStore s = Make();
  // Deleting when there is no key must not throw, and neither may a second delete.
  EXPECT_NO_THROW(s.store->DeleteKey());  // no key yet
  s.store->WriteString("Sensor2", "Harddisk");
  s.store->WriteDateTime("Next Remind", 46000.0);
  s.store->DeleteKey();
  EXPECT_FALSE(s.store->ValueExists("Sensor2"));
  EXPECT_FALSE(s.store->ValueExists("Next Remind"));
  EXPECT_NO_THROW(s.store->DeleteKey());

  // After a delete, a write makes the key again, holding only the new value.
  s.store->WriteInteger("BootIndex", 33);
  EXPECT_EQ(s.store->ReadInteger("BootIndex"), 33);
  EXPECT_FALSE(s.store->ValueExists("Sensor2"));
}

TEST_P(SettingsStoreContract, AFailedWriteNamesTheValueAndKeepsTheOldOne) {
  ContractStore s = Make();
  s.store->WriteInteger("BootIndex", 33);
  // The maker decides how writes are broken, so each store fails in its own way.
  s.breakWrites();
  for (const Type type : kAllTypes) {
    const std::string error = ErrorOf([&] { WriteAs(*s.store, type, "BootIndex"); });
    // Checked with starts_with, since a store may add its own detail after the named text.
    EXPECT_TRUE(error.starts_with(FailedToSetDataText("BootIndex"))) << error;
  }
  EXPECT_EQ(s.store->ReadInteger("BootIndex"), 33);
  // A name that was never written stays absent after the failed writes.
  EXPECT_FALSE(s.store->ValueExists("Sensor2"));
}

}  // namespace
}  // namespace glacien::testing
