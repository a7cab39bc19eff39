// Rowid text and NUMBER text, the value conversions shared with the call interface.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "ociemu/sql/catalogue.h"
#include "ociemu/sql/dialect.h"
#include "ociemu/sql/sqlite_query.h"
#include "ociemu/sql/stored_names.h"

namespace ociemu::sql {
namespace {

constexpr std::string_view kRowidDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes value as `width` digits into text from `at`.
void put_base64(std::string& text, size_t at, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    text[at + static_cast<size_t>(i)] = kRowidDigits[value % 64];
    value /= 64;
  }
}

// Each byte's digit value, or -1: rowids are decoded in every statement that names one.
constexpr std::array<int8_t, 256> kDigitValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (size_t i = 0; i < kRowidDigits.size(); ++i) values[static_cast<unsigned char>(kRowidDigits[i])] = static_cast<int8_t>(i);
  return values;
}();

bool read_base64(std::string_view group, uint64_t& value) {
  value = 0;
  for (char c : group) {
    const int digit = kDigitValues[static_cast<unsigned char>(c)];
    if (digit < 0) return false;
    value = value * 64 + static_cast<uint64_t>(digit);
  }
  return true;
}

// The SQLite rowid is spread over the file (10 bits), block (22) and slot (16)
// groups; file numbers start at 1 as Oracle's relative file numbers do.
constexpr int kSlotBits = 16;
constexpr int kBlockBits = 22;

}  // namespace

std::string encode_rowid(int64_t table_object_id, int64_t sqlite_rowid) {
  const uint64_t row = static_cast<uint64_t>(sqlite_rowid);
  const uint64_t slot = row & 0xFFFF;
  const uint64_t block = (row >> kSlotBits) & 0x3FFFFF;
  const uint64_t file = ((row >> (kSlotBits + kBlockBits)) & 0x3FF) + 1;
  std::string text(18, 'A');
  put_base64(text, 0, static_cast<uint64_t>(table_object_id) & 0xFFFFFFFF, 6);
  put_base64(text, 6, file, 3);
  put_base64(text, 9, block, 6);
  put_base64(text, 15, slot, 3);
  return text;
}

bool decode_rowid(std::string_view text, int64_t& table_object_id, int64_t& sqlite_rowid) {
  if (text.size() != 18) return false;
  uint64_t object = 0, file = 0, block = 0, slot = 0;
  if (!read_base64(text.substr(0, 6), object) || !read_base64(text.substr(6, 3), file) ||
      !read_base64(text.substr(9, 6), block) || !read_base64(text.substr(15, 3), slot))
    return false;
  if (file < 1 || file > 0x400 || block > 0x3FFFFF || slot > 0xFFFF || object > 0xFFFFFFFF) return false;
  table_object_id = static_cast<int64_t>(object);
  sqlite_rowid = static_cast<int64_t>(((file - 1) << (kSlotBits + kBlockBits)) | (block << kSlotBits) | slot);
  return true;
}

bool rowid_parts(std::string_view text, RowidParts& parts) {
  int64_t object = 0, row = 0;
  if (!decode_rowid(text, object, row)) return false;
  const auto bits = static_cast<uint64_t>(row);
  parts.object = static_cast<uint32_t>(object);
  parts.file = static_cast<uint16_t>((bits >> (kSlotBits + kBlockBits)) + 1);
  parts.block = static_cast<uint32_t>((bits >> kSlotBits) & 0x3FFFFF);
  parts.row = static_cast<uint16_t>(bits & 0xFFFF);
  return true;
}

int64_t table_object_id(sqlite3* db, std::string_view sqlite_table) {
  size_t dot = sqlite_table.find('.');
  if (dot == std::string_view::npos) return 0;
  auto object = find_object(db, sqlite_table.substr(0, dot), oracle_name(sqlite_table.substr(dot + 1)));
  return object ? object->object_id : 0;
}

std::string format_number(int64_t value) { return std::to_string(value); }

namespace {

// [-]d.ddddddddddddddde[+-]xx as std::to_chars writes it with 15 places.
void read_scientific(const char* at, const char* end, RealDigits& out) {
  out = RealDigits();
  out.negative = *at == '-';
  if (out.negative) ++at;
  for (; *at != 'e' && out.count < static_cast<int>(sizeof out.digits); ++at) {
    if (*at != '.') out.digits[out.count++] = *at;
  }
  while (out.count > 1 && out.digits[out.count - 1] == '0') --out.count;
  at = std::find(at, end, 'e') + 1;  // the exponent's sign, which from_chars takes only when it is a minus
  std::from_chars(*at == '+' ? at + 1 : at, end, out.exponent);
}

using u128 = unsigned __int128;

constexpr auto kPowersOfTen = [] {
  std::array<uint64_t, 20> powers{};
  powers[0] = 1;
  for (size_t n = 1; n < powers.size(); ++n) powers[n] = powers[n - 1] * 10;
  return powers;
}();

constexpr uint64_t kSixteenDigits = kPowersOfTen[15];  // the least 16-digit integer

// A double's exact value times 10^scale, rounded half to even to an integer, where that takes
// 128-bit arithmetic alone (0 <= scale <= 19); 0 where it does not.
uint64_t scaled_rounded(uint64_t significand, int binary_exponent, int scale) {
  const u128 product = u128{significand} * kPowersOfTen[static_cast<size_t>(scale)];
  if (binary_exponent >= 0) {
    if (binary_exponent > 10) return 0;  // product times 2^11 and more needs no rounding, but more bits
    const u128 whole = product << binary_exponent;
    return whole >> 64 ? 0 : static_cast<uint64_t>(whole);
  }
  const int shift = -binary_exponent;
  if (shift >= 127) return 0;
  const u128 kept = product >> shift;
  const u128 dropped = product - (kept << shift);
  const u128 half = u128{1} << (shift - 1);
  if (kept >> 64) return 0;
  auto rounded = static_cast<uint64_t>(kept);
  if (dropped > half || (dropped == half && (rounded & 1))) ++rounded;
  return rounded;
}

// printf's %.15e digits of a double, computed exactly from its bits where 16 digits are the
// double times 10^scale for a scale 128-bit arithmetic reaches (about 1E-4 up to 1E16); false
// elsewhere.
bool sixteen_digits_exactly(double finite_nonzero, RealDigits& out) {
  uint64_t bits = 0;
  std::memcpy(&bits, &finite_nonzero, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  if (biased == 0) return false;  // subnormal
  const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
  const int binary_exponent = biased - 1075;  // the double is significand * 2^binary_exponent
  // floor(log10) of the double, or one below it
  const int decade = static_cast<int>(std::floor((binary_exponent + 52) * 0.30102999566398120));
  for (int scale = 15 - decade, tries = 0; tries < 2; --scale, ++tries) {
    if (scale < 0 || scale > 19) return false;
    const uint64_t digits = scaled_rounded(significand, binary_exponent, scale);
    if (digits >= 10 * kSixteenDigits) continue;  // the decade was one below
    if (digits < kSixteenDigits) return false;
    out = RealDigits();
    out.negative = bits >> 63 != 0;
    out.exponent = 15 - scale;
    std::to_chars(out.digits, out.digits + 16, digits);
    out.count = 16;
    while (out.count > 1 && out.digits[out.count - 1] == '0') --out.count;
    return true;
  }
  return false;
}

}  // namespace

RealDigits real_digits(double finite_nonzero) {
  RealDigits out;
  if (sixteen_digits_exactly(finite_nonzero, out)) return out;
  // Correctly rounded like printf's %.15e, at a fraction of its cost: always 16 digits.
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, finite_nonzero, std::chars_format::scientific, 15).ptr;
  read_scientific(text, end, out);
  return out;
}

namespace {

// Appends to a text being written into a fixed buffer that the caller sized for the longest one.
struct TextWriter {
  char* at;
  void put(char c) { *at++ = c; }
  void put(const char* from, int count) {
    std::memcpy(at, from, static_cast<size_t>(count));
    at += count;
  }
  void zeros(int count) {
    std::memset(at, '0', static_cast<size_t>(count));
    at += count;
  }
  // d1[.d2...]E+x, for values beyond NUMBER's 40 places of fixed notation.
  void scientific(const RealDigits& number) {
    put(number.digits[0]);
    if (number.count > 1) {
      put('.');
      put(number.digits + 1, number.count - 1);
    }
    put('E');
    put(number.exponent < 0 ? '-' : '+');
    at = std::to_chars(at, at + 4, std::abs(number.exponent)).ptr;
  }
};

constexpr int kFixedPlaces = 40;

}  // namespace

size_t write_real_text(double finite, char (&out)[kRealTextRoom]) {
  if (finite == 0) {
    out[0] = '0';
    return 1;
  }
  const RealDigits number = real_digits(finite);
  TextWriter text{out};
  if (number.negative) text.put('-');
  const int whole_digits = number.exponent + 1;
  if (number.exponent >= 0 ? whole_digits > kFixedPlaces : -whole_digits + number.count > kFixedPlaces) {
    text.scientific(number);
  } else if (number.exponent < 0) {
    text.put('.');
    text.zeros(-whole_digits);
    text.put(number.digits, number.count);
  } else if (number.count <= whole_digits) {
    text.put(number.digits, number.count);
    text.zeros(whole_digits - number.count);
  } else {
    text.put(number.digits, whole_digits);
    text.put('.');
    text.put(number.digits + whole_digits, number.count - whole_digits);
  }
  return static_cast<size_t>(text.at - out);
}

std::string format_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "~" : "-~";
  char text[kRealTextRoom];
  return std::string(text, write_real_text(value, text));
}

}  // namespace ociemu::sql
