// SPDX-License-Identifier: Zlib
// The sprite-sheet JSON reader: a scanner and a parser of our own into
// plain values, then every check, each message naming the file and the
// JSON path of what is wrong. Where a text is not JSON, where it is shown
// and how its values are written in messages have stayed as they were when
// a general JSON library read the sheets: the column an editor jumps to,
// a number written back the same way.
#include "sheet_json.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// ---- Values ----------------------------------------------------------------

enum json_kind : unsigned char { j_null, j_boolean, j_integer, j_unsigned, j_real, j_string, j_array, j_object };

// One value of the text. Numbers keep the kind they were written as: no
// '.', 'e' or 'E' and within 64 bits is a whole number (j_integer when
// negative), anything else a double.
struct json_value {
  // A fresh value is already null, so parse_value stores nothing for the token null.
  json_kind kind = j_null;
  bool boolean = false;
  long long integer = 0;
  unsigned long long uinteger = 0;
  double real = 0;
  std::string text;  // a string's, unescaped
  std::vector<json_value> items;  // an array's values, or an object's in the file's order
  std::vector<std::string> keys;  // an object's keys, one per item
};

// A linear search for the first equal key. It returns nullptr both for an absent key and for a
// value that is no object, while a key whose value is null gives a pointer to that null. So an
// optional key set to null is not treated as left out. The pointer leads into the object's own
// items and lasts no longer than they do.
const json_value *member(const json_value &object, const char *key)
{
  if (object.kind != j_object)
    return nullptr;
  for (size_t i = 0; i < object.keys.size(); i++)
    if (object.keys[i] == key)
      return &object.items[i];
  return nullptr;
}

// ---- Numbers ---------------------------------------------------------------

// Exact arithmetic on whole numbers, for the few numbers a double cannot
// settle: 32-bit limbs, least significant first.
using big = std::vector<uint32_t>;

// Multiplies in place. The empty vector stands for zero and stays empty, since there is no limb to
// produce a carry.
void big_mul(big &a, uint32_t m)
{
  uint64_t carry = 0;
  for (uint32_t &limb : a) {
    // This cannot overflow: with every input at 2^32 - 1 the sum is (2^32 - 1) * 2^32, still below
    // 2^64.
    uint64_t p = (uint64_t)limb * m + carry;
    limb = (uint32_t)p;
    carry = p >> 32;
  }
  if (carry)
    a.push_back((uint32_t)carry);
}

void big_add(big &a, uint32_t n)
{
  // n is the addend for the lowest limb and then the carry for each limb after it, so the loop
  // ends at the first limb that carries nothing. Adding 0 to an empty number leaves it empty.
  for (size_t i = 0; n != 0; i++) {
    if (i == a.size())
      a.push_back(0);
    uint64_t s = (uint64_t)a[i] + n;
    a[i] = (uint32_t)s;
    n = (uint32_t)(s >> 32);
  }
}

void big_mul_pow5(big &a, int k)
{
  // 5^13 is the largest power of five that fits in a 32-bit limb, so each pass takes thirteen
  // factors at once. For k = 30 that is two passes, and the 4 left over make m = 625 below.
  for (; k >= 13; k -= 13)
    big_mul(a, 1220703125);  // 5^13
  uint32_t m = 1;
  while (k-- > 0)
    m *= 5;
  big_mul(a, m);
}

// Multiplies by 2^k for k of 0 or more: whole limbs of zeros go in at the low end, then the
// remaining bits are shifted. A shift by 35 inserts one limb and moves the rest by 3 bits.
void big_shift(big &a, int k)
{
  if (a.empty())
    return;
  a.insert(a.begin(), (size_t)(k / 32), 0);
  // A remainder of 0 has to skip the loop, because limb >> 32 on a 32-bit limb is undefined.
  if (int s = k % 32) {
    uint32_t carry = 0;
    for (uint32_t &limb : a) {
      uint32_t next = limb >> (32 - s);
      limb = limb << s | carry;
      carry = next;
    }
    if (carry)
      a.push_back(carry);
  }
}

// Limbs of zero at the top are passed over first, so that numbers of different vector length
// compare by value. compare_exact relies on it: a small m gives a high limb of 0.
int big_compare(const big &a, const big &b)
{
  size_t na = a.size(), nb = b.size();
  while (na > 0 && a[na - 1] == 0)
    na--;
  while (nb > 0 && b[nb - 1] == 0)
    nb--;
  if (na != nb)
    return na < nb ? -1 : 1;
  for (size_t i = na; i-- > 0;)
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
  return 0;
}

// A number's digits without leading zeros, and its value digits * 10^exp10.
struct decimal {
  std::string digits;
  int exp10;
};

// digits * 10^exp10 against m * 2^exp2: -1, 0 or 1.
int compare_exact(const decimal &d, uint64_t m, int exp2)
{
  // Nothing is ever divided: a negative exponent on one side becomes a multiplication of the
  // other, so both stay whole and the answer is exact. For 15 * 10^-1 against 3 * 2^-1, b becomes
  // 3 * 5 * 2 = 30 and a becomes 15 * 2 = 30, which gives 0.
  big a, b;
  for (char c : d.digits) {
    big_mul(a, 10);
    big_add(a, (uint32_t)(c - '0'));
  }
  b = {(uint32_t)m, (uint32_t)(m >> 32)};
  if (d.exp10 >= 0) {
    // A power of ten is split as 5^n * 2^n, so that half of the work is a cheap shift.
    big_mul_pow5(a, d.exp10);
    big_shift(a, d.exp10);
  } else {
    big_mul_pow5(b, -d.exp10);
    big_shift(b, -d.exp10);
  }
  if (exp2 >= 0)
    big_shift(b, exp2);
  else
    big_shift(a, -exp2);
  return big_compare(a, b);
}

uint64_t bits_of(double x)
{
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

double double_of(uint64_t u)
{
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// The point halfway between the double of these bits (positive, finite)
// and the next one up, as m * 2^exp2.
void upper_midpoint(uint64_t bits, uint64_t *m, int *exp2)
{
  // Doubles with a biased exponent of 0 are subnormal: they have no implied top bit and share the
  // exponent -1074. Every other one gets bit 52 set. With q units of 2^e, the halfway point is (2q
  // + 1) * 2^(e - 1), which needs 54 bits at most.
  uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  int biased = (int)(bits >> 52);
  uint64_t q = biased == 0 ? fraction : fraction | uint64_t(1) << 52;
  *m = 2 * q + 1;
  *exp2 = (biased == 0 ? -1074 : biased - 1075) - 1;
}

// The double nearest to the decimal, halfway cases to the even one, as a
// correct C library reads it; false when it is beyond the largest double.
bool decimal_to_double(decimal d, double *out)
{
  *out = 0;
  // scan_number passes zero as no digits at all; the tests on magnitude below need a first digit
  // that is not 0.
  if (d.digits.empty())
    return true;
  int magnitude = (int)d.digits.size() + d.exp10;  // the value is below 10^magnitude
  // With a first digit that is not 0 the value is at least 10^(magnitude - 1), so here it is
  // 10^310 or more, beyond any double.
  if (magnitude > 310)
    return false;
  // The value is below 10^-325, less than half of the smallest subnormal (about 4.9e-324), so it
  // rounds to zero.
  if (magnitude < -324)
    return true;
  // Beyond 780 digits only whether any is not 0 counts: no halfway point
  // between two doubles has that many.
  if (d.digits.size() > 780) {
    // Looks for a digit other than 0 in the tail before the tail is cut off. The '1' appended
    // below stands for all of it: enough to put the value above a halfway point that the first 780
    // digits hit exactly.
    bool more = d.digits.find_first_not_of('0', 780) != std::string::npos;
    // Each digit dropped raises the exponent by one, and the appended '1' lowers it again. 800
    // digits with exponent 0 become 780 with 20, or 781 with 19.
    d.exp10 += (int)d.digits.size() - 780;
    d.digits.resize(780);
    if (more) {
      d.digits += '1';
      d.exp10--;
    }
  }
  // (2^54 - 1) * 2^970 is the halfway point above the largest double. A tie counts as too large as
  // well, since rounding to even would go up. The loop at the end depends on this test: it can no
  // longer step past the largest double.
  if (magnitude >= 309 && compare_exact(d, (uint64_t(1) << 54) - 1, 970) >= 0)
    return false;
  // Exact in a double and one rounding: the common case.
  uint64_t head = 0;
  // Nineteen digits at most, because 10^19 - 1 is sure to fit in 64 bits and twenty digits may
  // not.
  size_t n = d.digits.size() < 19 ? d.digits.size() : 19;
  for (size_t i = 0; i < n; i++)
    head = head * 10 + (uint64_t)(d.digits[i] - '0');
  static const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // A whole number below 2^53 and the powers up to 10^22 are exact in a double, so the one
  // multiplication or division is the only rounding. 1.25 arrives as 125 with exponent -2 and
  // becomes 125 / 100. All digits must be in head, or the value would be cut short.
  if (n == d.digits.size() && head < (uint64_t(1) << 53) && d.exp10 >= -22 && d.exp10 <= 22) {
    *out = d.exp10 >= 0 ? (double)head * tens[d.exp10] : (double)head / tens[-d.exp10];
    return true;
  }
  // Otherwise a close guess, moved by whole steps to the exact answer.
  long double guess = (long double)head, ten = 10;
  // The exponent that belongs to head alone: each digit left out of it counts as a further factor
  // of ten.
  int e = d.exp10 + (int)(d.digits.size() - n);
  // Raises ten to |e| by repeated squaring, using the squares whose bit is set in k. The range
  // checks above keep |e| below 512, so the highest square used is 10^256, which a plain double
  // can hold too where long double is no wider.
  for (unsigned k = (unsigned)(e < 0 ? -e : e); k != 0; k >>= 1, ten *= ten)
    if (k & 1)
      guess = e < 0 ? guess / ten : guess * ten;
  double g = (double)guess;
  uint64_t bits = bits_of(g);
  // The guess can come out infinite for values near the top. It is brought back to the largest
  // finite double, as upper_midpoint needs a finite one.
  if (bits >= 0x7FF0000000000000u)
    bits = 0x7FEFFFFFFFFFFFFFu;
  // Positive doubles sort in the same order as their bit patterns, so adding or taking 1 moves to
  // the neighbour. The loop stops once the decimal lies between the two halfway points around the
  // candidate. On a tie it leaves only an odd pattern, so it settles on the even one and cannot
  // swing back and forth.
  for (;;) {
    uint64_t m;
    int exp2;
    upper_midpoint(bits, &m, &exp2);
    int c = compare_exact(d, m, exp2);
    if (c > 0 || (c == 0 && (bits & 1))) {
      bits++;
      continue;
    }
    // Zero has no neighbour below, and bits - 1 would wrap around.
    if (bits == 0)
      break;
    // The halfway point below a double is the upper one of the double before it.
    upper_midpoint(bits - 1, &m, &exp2);
    c = compare_exact(d, m, exp2);
    if (c < 0 || (c == 0 && (bits & 1))) {
      bits--;
      continue;
    }
    break;
  }
  *out = double_of(bits);
  return true;
}

// The shortest digits that read back as the double (Grisu2: 64-bit
// arithmetic with cached powers of ten), as the library wrote them.
struct diy_fp {
  // The value is f * 2^e, with all 64 bits of f in use once normalized.
  uint64_t f;
  int e;
};

// The product's upper 64 bits, put together from four 32-bit products, with 64 added to the
// exponent for the lower half that is dropped. The result is rounded, so it can be slightly off;
// grisu2 narrows its interval to allow for that.
diy_fp diy_mul(diy_fp x, diy_fp y)
{
  uint64_t a = x.f >> 32, b = x.f & 0xFFFFFFFFu, c = y.f >> 32, d = y.f & 0xFFFFFFFFu;
  uint64_t ac = a * c, bc = b * c, ad = a * d, bd = b * d;
  // The 2^31 adds half a unit of the last kept place, so the dropped half rounds the result
  // instead of cutting it.
  uint64_t mid = (bd >> 32) + (ad & 0xFFFFFFFFu) + (bc & 0xFFFFFFFFu) + (uint64_t(1) << 31);
  return {ac + (ad >> 32) + (bc >> 32) + (mid >> 32), x.e + y.e + 64};
}

// Shifts until bit 63 is set, keeping the value the same. f must not be 0, or the loop would not
// end; write_double deals with zero before it calls grisu2.
diy_fp diy_normalize(diy_fp x)
{
  while (!(x.f >> 63)) {
    x.f <<= 1;
    x.e--;
  }
  return x;
}

struct cached_power {
  uint64_t f;
  int e, k;  // f * 2^e is 10^k rounded to 64 bits
};

// 10^k for k = -300, -292, ..., 324.
const cached_power cached_powers[] = {
    {0xAB70FE17C79AC6CA, -1060, -300}, {0xFF77B1FCBEBCDC4F, -1034, -292}, {0xBE5691EF416BD60C, -1007, -284},
    {0x8DD01FAD907FFC3C, -980, -276}, {0xD3515C2831559A83, -954, -268}, {0x9D71AC8FADA6C9B5, -927, -260},
    {0xEA9C227723EE8BCB, -901, -252}, {0xAECC49914078536D, -874, -244}, {0x823C12795DB6CE57, -847, -236},
    {0xC21094364DFB5637, -821, -228}, {0x9096EA6F3848984F, -794, -220}, {0xD77485CB25823AC7, -768, -212},
    {0xA086CFCD97BF97F4, -741, -204}, {0xEF340A98172AACE5, -715, -196}, {0xB23867FB2A35B28E, -688, -188},
    {0x84C8D4DFD2C63F3B, -661, -180}, {0xC5DD44271AD3CDBA, -635, -172}, {0x936B9FCEBB25C996, -608, -164},
    {0xDBAC6C247D62A584, -582, -156}, {0xA3AB66580D5FDAF6, -555, -148}, {0xF3E2F893DEC3F126, -529, -140},
    {0xB5B5ADA8AAFF80B8, -502, -132}, {0x87625F056C7C4A8B, -475, -124}, {0xC9BCFF6034C13053, -449, -116},
    {0x964E858C91BA2655, -422, -108}, {0xDFF9772470297EBD, -396, -100}, {0xA6DFBD9FB8E5B88F, -369, -92},
    {0xF8A95FCF88747D94, -343, -84}, {0xB94470938FA89BCF, -316, -76}, {0x8A08F0F8BF0F156B, -289, -68},
    {0xCDB02555653131B6, -263, -60}, {0x993FE2C6D07B7FAC, -236, -52}, {0xE45C10C42A2B3B06, -210, -44},
    {0xAA242499697392D3, -183, -36}, {0xFD87B5F28300CA0E, -157, -28}, {0xBCE5086492111AEB, -130, -20},
    {0x8CBCCC096F5088CC, -103, -12}, {0xD1B71758E219652C, -77, -4}, {0x9C40000000000000, -50, 4},
    {0xE8D4A51000000000, -24, 12}, {0xAD78EBC5AC620000, 3, 20}, {0x813F3978F8940984, 30, 28},
    {0xC097CE7BC90715B3, 56, 36}, {0x8F7E32CE7BEA5C70, 83, 44}, {0xD5D238A4ABE98068, 109, 52},
    {0x9F4F2726179A2245, 136, 60}, {0xED63A231D4C4FB27, 162, 68}, {0xB0DE65388CC8ADA8, 189, 76},
    {0x83C7088E1AAB65DB, 216, 84}, {0xC45D1DF942711D9A, 242, 92}, {0x924D692CA61BE758, 269, 100},
    {0xDA01EE641A708DEA, 295, 108}, {0xA26DA3999AEF774A, 322, 116}, {0xF209787BB47D6B85, 348, 124},
    {0xB454E4A179DD1877, 375, 132}, {0x865B86925B9BC5C2, 402, 140}, {0xC83553C5C8965D3D, 428, 148},
    {0x952AB45CFA97A0B3, 455, 156}, {0xDE469FBD99A05FE3, 481, 164}, {0xA59BC234DB398C25, 508, 172},
    {0xF6C69A72A3989F5C, 534, 180}, {0xB7DCBF5354E9BECE, 561, 188}, {0x88FCF317F22241E2, 588, 196},
    {0xCC20CE9BD35C78A5, 614, 204}, {0x98165AF37B2153DF, 641, 212}, {0xE2A0B5DC971F303A, 667, 220},
    {0xA8D9D1535CE3B396, 694, 228}, {0xFB9B7CD9A4A7443C, 720, 236}, {0xBB764C4CA7A44410, 747, 244},
    {0x8BAB8EEFB6409C1A, 774, 252}, {0xD01FEF10A657842C, 800, 260}, {0x9B10A4E5E9913129, 827, 268},
    {0xE7109BFBA19C0C9D, 853, 276}, {0xAC2820D9623BF429, 880, 284}, {0x80444B5E7AA7CF85, 907, 292},
    {0xBF21E44003ACDD2D, 933, 300}, {0x8E679C2F5E44FF8F, 960, 308}, {0xD433179D9C8CB841, 986, 316},
    {0x9E19DB92B4E31BA9, 1013, 324},
};

// Counts the decimal digits of n and gives the power of ten of its first digit: 345 gives 3 and
// 100, so 345 / 100 is the leading digit. For 0 it gives 1 and 1.
int largest_pow10(uint32_t n, uint32_t *pow10)
{
  int k = 1;
  *pow10 = 1;
  // Comparing with n / 10 instead of multiplying first keeps *pow10 from overflowing for n near
  // 2^32.
  while (k < 10 && n / 10 >= *pow10) {
    *pow10 *= 10;
    k++;
  }
  return k;
}

// Lowers the last digit while that brings the number closer to the true value. All distances are
// measured down from the upper bound: rest is that of the digits so far, dist that of the value,
// delta that of the lower bound, and ten_k is what one step of the last digit is worth.
void grisu2_round(char *buf, int len, uint64_t dist, uint64_t delta, uint64_t rest, uint64_t ten_k)
{
  // A step is taken while the digits are still above the value, the step stays inside the
  // interval, and it ends either still above the value or nearer to it from below than before.
  while (rest < dist && delta - rest >= ten_k && (rest + ten_k < dist || dist - rest > rest + ten_k - dist)) {
    buf[len - 1]--;
    rest += ten_k;
  }
}

// The digits of a positive finite double into buf (17 at most); the value
// is digits * 10^*exp10.
int grisu2(double value, char *buf, int *exp10)
{
  // Every decimal between the halfway points hi and lo reads back as this double. The method
  // scales value and bounds by a cached power of ten, then writes digits of hi until what is left
  // fits in the interval. 1.0 is scaled by 10^4: the first digit of 10000 is enough, so the result
  // is "1" with *exp10 = -4 + 4 = 0.
  uint64_t bits = bits_of(value);
  uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  int biased = (int)(bits >> 52);
  diy_fp v = biased == 0 ? diy_fp{fraction, -1074} : diy_fp{fraction | uint64_t(1) << 52, biased - 1075};
  // The halfway points to the neighbours; the one below is nearer at a
  // power of two.
  diy_fp plus = diy_normalize({2 * v.f + 1, v.e - 1});
  // At a power of two the gap below is half as wide, so the lower bound is a quarter of a step
  // away and not half. The lowest normal exponent is left out, as the subnormals below it have the
  // same spacing.
  diy_fp minus = fraction == 0 && biased > 1 ? diy_fp{4 * v.f - 1, v.e - 2} : diy_fp{2 * v.f - 1, v.e - 1};
  // Brings the lower bound to the exponent of the upper one, so that the two can be subtracted
  // later.
  minus = {minus.f << (minus.e - plus.e), plus.e};
  v = diy_normalize(v);
  // A power of ten that brings the exponent into [-60, -32].
  int f = -60 - plus.e - 1;
  // 78913 / 2^18 is close to log10(2), so this turns a power of two into a power of ten, rounded
  // up. Division cuts toward zero, hence the 1 added for positive f. For 1.0, plus.e is -63, f is
  // 2 and k is 0 + 1 = 1.
  int k = (f * 78913) / (1 << 18) + (f > 0);
  // The table begins at -300 and goes in steps of 8, so this takes the first entry with a power of
  // k or more. For k = 1 the index is 308 / 8 = 38, the entry for 10^4.
  const cached_power &c = cached_powers[(300 + k + 7) / 8];
  diy_fp scale = {c.f, c.e};
  diy_fp w = diy_mul(v, scale), hi = diy_mul(plus, scale), lo = diy_mul(minus, scale);
  // Both bounds move inward by one unit to cover the rounding in diy_mul. The digits may then
  // sometimes be longer than needed, but they still read back as the same double.
  hi.f--;
  lo.f++;
  *exp10 = -c.k;
  uint64_t delta = hi.f - lo.f, dist = hi.f - w.f;
  int shift = -hi.e;
  // hi.f is read as a fixed-point number with `shift` bits after the point: p1 is its whole part
  // and p2 its fraction. As shift is 32 or more, p1 fits in 32 bits.
  uint64_t one = uint64_t(1) << shift;
  uint32_t p1 = (uint32_t)(hi.f >> shift);
  uint64_t p2 = hi.f & (one - 1);
  uint32_t pow10;
  int n = largest_pow10(p1, &pow10);
  int len = 0;
  while (n > 0) {
    buf[len++] = (char)('0' + p1 / pow10);
    p1 %= pow10;
    n--;
    uint64_t rest = (uint64_t(p1) << shift) + p2;
    // Stops at the first digit where zeros in place of the remaining n digits still give a number
    // inside the interval; those n places go into the exponent.
    if (rest <= delta) {
      *exp10 += n;
      grisu2_round(buf, len, dist, delta, rest, uint64_t(pow10) << shift);
      return len;
    }
    pow10 /= 10;
  }
  int m = 0;
  // The whole part is used up, so digits now come from the fraction. delta and dist grow by ten
  // along with p2 to stay in the same unit. p2 is below 2^60, so ten times it still fits in 64
  // bits.
  do {
    p2 *= 10;
    buf[len++] = (char)('0' + (p2 >> shift));
    p2 &= one - 1;
    m++;
    delta *= 10;
    dist *= 10;
  } while (p2 > delta);
  *exp10 -= m;
  grisu2_round(buf, len, dist, delta, p2, one);
  return len;
}

// As the library wrote a double: fixed from 1e-4 up to 1e15 (a whole
// number with ".0"), otherwise d.ddde+XX; null when not finite.
void write_double(double x, std::string *out)
{
  uint64_t bits = bits_of(x);
  if ((bits >> 52 & 0x7FF) == 0x7FF) {
    *out += "null";
    return;
  }
  // The sign is taken from its bit and not by comparing with 0, so negative zero is written as
  // "-0.0".
  if (bits >> 63) {
    *out += '-';
    bits &= ~(uint64_t(1) << 63);
  }
  if (bits == 0) {
    *out += "0.0";
    return;
  }
  char digits[20];
  int exp10;
  int k = grisu2(double_of(bits), digits, &exp10);
  // 1500 has the digits "15" and exp10 = 2, so k = 2 and n = 4.
  int n = k + exp10;  // where the point goes
  if (k <= n && n <= 15) {
    // "15" with n = 4 becomes "1500.0".
    out->append(digits, (size_t)k).append((size_t)(n - k), '0').append(".0");
  } else if (0 < n && n <= 15) {
    // "125" with n = 1 becomes "1.25".
    out->append(digits, (size_t)n).append(1, '.').append(digits + n, (size_t)(k - n));
  } else if (-4 < n && n <= 0) {
    // "5" with n = -2 becomes "0.005".
    out->append("0.").append((size_t)-n, '0').append(digits, (size_t)k);
  } else {
    // "15" with n = 21 becomes "1.5e+20", and "1" with n = -4 becomes "1e-05": the exponent has
    // two digits at least.
    out->append(1, digits[0]);
    if (k > 1)
      out->append(1, '.').append(digits + 1, (size_t)(k - 1));
    int e = n - 1;
    out->append(e < 0 ? "e-" : "e+");
    if (e < 0)
      e = -e;
    if (e >= 100)
      *out += (char)('0' + e / 100);
    *out += (char)('0' + e / 10 % 10);
    *out += (char)('0' + e % 10);
  }
}

void write_string(const std::string &s, std::string *out)
{
  static const char hex[] = "0123456789abcdef";
  *out += '"';
  for (char ch : s) {
    // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass for control
    // characters below. As unsigned they are copied unchanged.
    unsigned char c = (unsigned char)ch;
    switch (c) {
    case '"':
      *out += "\\\"";
      break;
    case '\\':
      *out += "\\\\";
      break;
    case '\b':
      *out += "\\b";
      break;
    case '\f':
      *out += "\\f";
      break;
    case '\n':
      *out += "\\n";
      break;
    case '\r':
      *out += "\\r";
      break;
    case '\t':
      *out += "\\t";
      break;
    default:
      if (c < 0x20) {
        *out += "\\u00";
        *out += hex[c >> 4];
        *out += hex[c & 15];
      } else {
        *out += ch;
      }
    }
  }
  *out += '"';
}

// The value's compact JSON text, as the library wrote it; stops once the
// text is longer than `limit`.
void write_value(const json_value &v, std::string *out, size_t limit)
{
  switch (v.kind) {
  case j_null:
    *out += "null";
    break;
  case j_boolean:
    *out += v.boolean ? "true" : "false";
    break;
  case j_integer:
    *out += std::to_string(v.integer);
    break;
  case j_unsigned:
    *out += std::to_string(v.uinteger);
    break;
  case j_real:
    write_double(v.real, out);
    break;
  case j_string:
    write_string(v.text, out);
    break;
  case j_array:
  case j_object:
    *out += v.kind == j_array ? '[' : '{';
    // The length is tested before each item, so a huge array costs no more than its first few
    // values. The closing bracket is written even so; shown cuts it off again.
    for (size_t i = 0; i < v.items.size() && out->size() <= limit; i++) {
      if (i > 0)
        *out += ',';
      if (v.kind == j_object) {
        write_string(v.keys[i], out);
        *out += ':';
      }
      // The recursion goes no deeper than parse_value let the tree grow, max_depth levels.
      write_value(v.items[i], out, limit);
    }
    *out += v.kind == j_array ? ']' : '}';
    break;
  }
}

// What a message shows of a value: its JSON text, cut short.
std::string shown(const json_value &v)
{
  std::string s;
  // write_value leaves items out only once the text is longer than 40, so a shortened text is sure
  // to meet the test below and end in "...". With the dots it is 40 bytes long.
  write_value(v, &s, 40);
  if (s.size() > 40)
    s = s.substr(0, 37) + "...";
  return s;
}

std::string json_string(const std::string &key)
{
  std::string s;
  write_string(key, &s);
  return s;
}

// ---- The scanner -----------------------------------------------------------

enum json_token : unsigned char {
  t_begin_array, t_end_array, t_begin_object, t_end_object, t_colon, t_comma,
  t_true, t_false, t_null, t_string, t_number, t_end, t_bad
};

struct scanner {
  const char *text;
  size_t size;
  // Characters read, the end of the text counting as one: a problem is
  // at read - 1, the character read last (a token's last one).
  size_t read;
  int current;  // the last character read, -1 at the end
  std::string string;  // the last string token, unescaped
  json_value number;  // the last number token
};

// Reading at the end gives -1 but still advances read, so unget works there as anywhere else. The
// cast keeps byte 0xFF apart from -1.
int get(scanner &s)
{
  s.current = s.read < s.size ? (unsigned char)s.text[s.read] : -1;
  s.read++;
  return s.current;
}

// Only the position goes back; current keeps the character until the next get.
void unget(scanner &s) { s.read--; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Exactly four hex digits, or -1 at the first character that is none. That character is then the
// last one read, which is where stop places the problem.
int hex4(scanner &s)
{
  int n = 0;
  for (int i = 0; i < 4; i++) {
    int c = get(s);
    int d = is_digit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0)
      return -1;
    n = n * 16 + d;
  }
  return n;
}

// c is a code point from 0 to 0x10FFFF. scan_string has already refused lone surrogates and joined
// pairs. 0x20AC takes the third branch and becomes E2 82 AC.
void add_utf8(std::string &s, int c)
{
  if (c < 0x80) {
    s += (char)c;
  } else if (c < 0x800) {
    s += (char)(0xC0 | c >> 6);
    s += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += (char)(0xE0 | c >> 12);
    s += (char)(0x80 | (c >> 6 & 0x3F));
    s += (char)(0x80 | (c & 0x3F));
  } else {
    s += (char)(0xF0 | c >> 18);
    s += (char)(0x80 | (c >> 12 & 0x3F));
    s += (char)(0x80 | (c >> 6 & 0x3F));
    s += (char)(0x80 | (c & 0x3F));
  }
}

// After the opening quote; well-formed UTF-8 only.
json_token scan_string(scanner &s)
{
  s.string.clear();
  for (;;) {
    int c = get(s);
    if (c == '"')
      return t_string;
    if (c == '\\') {
      // The simple escapes continue the outer loop directly; only 'u' leaves the switch by break
      // to reach the code below it.
      switch (c = get(s)) {
      case '"':
      case '\\':
      case '/':
        s.string += (char)c;
        continue;
      case 'b':
        s.string += '\b';
        continue;
      case 'f':
        s.string += '\f';
        continue;
      case 'n':
        s.string += '\n';
        continue;
      case 'r':
        s.string += '\r';
        continue;
      case 't':
        s.string += '\t';
        continue;
      case 'u':
        break;
      default:
        return t_bad;
      }
      int code = hex4(s);
      // A low surrogate cannot come first, so it is refused along with bad hex digits.
      if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
        return t_bad;
      if (code >= 0xD800 && code <= 0xDBFF) {
        // The second get runs only when the first one matched, so the position stays at the first
        // wrong character.
        if (get(s) != '\\' || get(s) != 'u')
          return t_bad;
        int low = hex4(s);
        // A failed hex4 gives -1, which this range test refuses as well.
        if (low < 0xDC00 || low > 0xDFFF)
          return t_bad;
        // Each half carries ten bits: D83D and DE00 give 0xF400 + 0x200 + 0x10000 = 0x1F600.
        code = ((code - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
      }
      add_utf8(s.string, code);
      continue;
    }
    if (c < 0x20)  // a control character, or the end
      return t_bad;
    if (c < 0x80) {
      s.string += (char)c;
      continue;
    }
    // The bytes after a lead byte, the first in a narrower range where
    // the lead alone would allow an overlong form, a surrogate or more
    // than U+10FFFF.
    int more = 0, low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
      more = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      more = 2, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4)
      more = 3, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    else
      return t_bad;
    s.string += (char)c;
    // The narrower range holds for the first byte after the lead; the loop step then puts back
    // 0x80 to 0xBF. The end of the text, -1, is below any low and fails here too.
    for (int i = 0; i < more; i++, low = 0x80, high = 0xBF) {
      c = get(s);
      if (c < low || c > high)
        return t_bad;
      s.string += (char)c;
    }
  }
}

// From its first character; the character after it is read and put back.
json_token scan_number(scanner &s)
{
  bool negative = s.current == '-', whole = true;
  int c = negative ? get(s) : s.current;
  if (!is_digit(c))
    return t_bad;
  std::string int_digits, frac_digits;
  int_digits += (char)c;
  // Nothing may follow a leading 0 within the whole part. In 012 the token ends after the 0, and
  // the parser then refuses the 12 as a token out of place.
  if (c != '0')
    while (is_digit(c = get(s)))
      int_digits += (char)c;
  else
    c = get(s);
  if (c == '.') {
    whole = false;
    if (!is_digit(c = get(s)))
      return t_bad;
    do
      frac_digits += (char)c;
    while (is_digit(c = get(s)));
  }
  int exponent = 0;
  if (c == 'e' || c == 'E') {
    whole = false;
    c = get(s);
    bool minus = c == '-';
    if (c == '+' || c == '-')
      c = get(s);
    if (!is_digit(c))
      return t_bad;
    do
      if (exponent < 100000000)
        exponent = exponent * 10 + (c - '0');
    while (is_digit(c = get(s)));
    if (minus)
      exponent = -exponent;
  }
  // Every path to here has read one character past the number. At the end of the text this puts
  // back the end itself.
  unget(s);
  json_value &v = s.number;
  v = json_value{};
  // The largest 64-bit number has 20 digits, and there are no leading zeros, so a longer one
  // cannot fit.
  if (whole && int_digits.size() <= 20) {
    // Within 64 bits: a whole number; else a double, as any other.
    unsigned long long n = 0;
    bool fits = true;
    for (char d : int_digits) {
      unsigned digit = (unsigned)(d - '0');
      // Tested before the multiplication, and once false it stays false. n may wrap after that,
      // which is harmless for an unsigned number that is no longer used.
      fits = fits && n <= (ULLONG_MAX - digit) / 10;
      n = n * 10 + digit;
    }
    if (fits && !negative) {
      v.kind = j_unsigned;
      v.uinteger = n;
      return t_number;
    }
    // One more than LLONG_MAX is allowed, as the negative range reaches one further.
    if (fits && n <= (unsigned long long)LLONG_MAX + 1) {
      v.kind = j_integer;
      // Negating n - 1 and then taking 1 avoids overflow at the lowest value: 9223372036854775808
      // becomes -9223372036854775807 - 1. A 0 needs its own case because n - 1 would wrap; "-0"
      // becomes the whole number 0.
      v.integer = n == 0 ? 0 : -(long long)(n - 1) - 1;
      return t_number;
    }
  }
  // The point is dropped and the exponent makes up for it: 12.50 becomes 1250 with exponent -2.
  decimal d{int_digits + frac_digits, exponent - (int)frac_digits.size()};
  size_t first = d.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d.digits.clear();
  } else {
    size_t last = d.digits.find_last_not_of('0');
    // Zeros at the end move into the exponent: 1250 with -2 becomes 125 with -1. Fewer digits let
    // more numbers take the short way in decimal_to_double.
    d.exp10 += (int)(d.digits.size() - 1 - last);
    d.digits = d.digits.substr(first, last + 1 - first);
  }
  v.kind = j_real;
  // A number beyond the largest double is not taken.
  if (!decimal_to_double(d, &v.real))
    return t_bad;
  // decimal holds only the size of the number, so the sign comes last; this also makes "-0.0" a
  // negative zero.
  if (negative)
    v.real = -v.real;
  return t_number;
}

// The caller has matched the first letter already. What follows the word is not looked at: in
// "truex" the x is the next token, and a bad one.
json_token scan_word(scanner &s, const char *word, json_token t)
{
  for (const char *p = word + 1; *p; p++)
    if (get(s) != (unsigned char)*p)
      return t_bad;
  return t;
}

json_token scan(scanner &s)
{
  // A UTF-8 byte-order mark may begin the text.
  if (s.read == 0) {
    // This runs for the first token alone, while read is still 0. A byte-order mark that breaks
    // off is a bad token; any other first byte is put back.
    if (get(s) == 0xEF) {
      if (get(s) != 0xBB || get(s) != 0xBF)
        return t_bad;
    } else {
      unget(s);
    }
  }
  int c;
  do
    c = get(s);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
  switch (c) {
  case '[':
    return t_begin_array;
  case ']':
    return t_end_array;
  case '{':
    return t_begin_object;
  case '}':
    return t_end_object;
  case ':':
    return t_colon;
  case ',':
    return t_comma;
  case 't':
    return scan_word(s, "true", t_true);
  case 'f':
    return scan_word(s, "false", t_false);
  case 'n':
    return scan_word(s, "null", t_null);
  case '"':
    return scan_string(s);
  case 0:  // a NUL ends the text as its end does
  case -1:
    return t_end;
  default:
    return c == '-' || is_digit(c) ? scan_number(s) : t_bad;
  }
}

// ---- The parser ------------------------------------------------------------

// A sheet nests a few levels; a deeper text is refused before its tree is
// deep enough to strain the stack when it is shown or freed.
constexpr int max_depth = 64;

enum json_problem { no_problem, not_json, too_deep, key_twice };

struct parser {
  scanner s;
  json_token token;
  json_problem problem;
  size_t at;  // where the text stops being JSON
  std::string twice;  // the key given twice
};

// The first problem met stops the reading.
bool stop(parser &p, json_problem problem)
{
  p.problem = problem;
  // read has counted the character read last, so its index is one less. At the end of the text
  // this equals the size.
  p.at = p.s.read - 1;
  return false;
}

void next(parser &p) { p.token = scan(p.s); }

// The value that begins with the current token, which is its last on return.
bool parse_value(parser &p, json_value *v, int depth)
{
  // Expects next to have been called already and reads no token beyond the value, so each caller
  // fetches what follows itself. A false return means stop has recorded the problem, and callers
  // pass it up without touching it.
  switch (p.token) {
  case t_begin_array:
  case t_begin_object: {
    // The outermost value has depth 0, so 64 arrays or objects within each other are taken and the
    // 65th is refused.
    if (depth >= max_depth)
      return stop(p, too_deep);
    bool object = p.token == t_begin_object;
    json_token close = object ? t_end_object : t_end_array;
    v->kind = object ? j_object : j_array;
    std::set<std::string> seen;  // a frame of the hash form would be lost without a word
    next(p);
    // An empty array or object is recognized here, right after the opening bracket. After a comma
    // no closing bracket is accepted, so "[1,]" is not JSON.
    if (p.token == close)
      return true;
    for (;;) {
      if (object) {
        if (p.token != t_string)
          return stop(p, not_json);
        if (!seen.insert(p.s.string).second) {
          p.twice = p.s.string;
          return stop(p, key_twice);
        }
        // The key has to be copied before the next token is scanned, since a string token would
        // overwrite it. One item follows for each key, which keeps keys[i] and items[i] together
        // as member needs.
        v->keys.push_back(p.s.string);
        next(p);
        if (p.token != t_colon)
          return stop(p, not_json);
        next(p);
      }
      v->items.emplace_back();
      // The pointer to the new item stays valid during the call, because the call adds to the
      // item's own vectors and not to this one.
      if (!parse_value(p, &v->items.back(), depth + 1))
        return false;
      next(p);
      if (p.token == close)
        return true;
      if (p.token != t_comma)
        return stop(p, not_json);
      next(p);
    }
  }
  case t_string:
    v->kind = j_string;
    // Moving the buffer out is fine, as scan_string clears it before the next use.
    v->text = std::move(p.s.string);
    return true;
  case t_number:
    *v = std::move(p.s.number);
    return true;
  case t_true:
  case t_false:
    v->kind = j_boolean;
    v->boolean = p.token == t_true;
    return true;
  case t_null:
    return true;
  default:
    return stop(p, not_json);
  }
}

// ---- The checks ------------------------------------------------------------

struct reader {
  const char *name;
  // Borrowed from the caller; fail replaces what it holds.
  std::string *why;
};

// Returns false in every case, so a check can report and give up in one statement. The path is
// left out when the problem concerns the whole text.
bool fail(reader &r, const std::string &path, const std::string &what)
{
  *r.why = std::string(r.name) + ": " + (path.empty() ? "" : path + ": ") + what;
  return false;
}

// A duration of 0 in the first frame, for instance, gives "name: frames[0].duration: expected a
// positive number, found 0".
bool fail_found(reader &r, const std::string &path, const char *expected, const json_value &found)
{
  return fail(r, path, std::string("expected ") + expected + ", found " + shown(found));
}

// A whole number in [lo, hi]; `what` names it in the message.
bool get_int(reader &r, const json_value &v, const std::string &path, long long lo, long long hi, const char *what,
             int *out)
{
  long long n;
  if (v.kind == j_unsigned) {
    unsigned long long u = v.uinteger;
    // A number above LLONG_MAX is lowered to it, which is still above any hi passed in, so it is
    // refused below instead of turning negative.
    n = u > (unsigned long long)LLONG_MAX ? LLONG_MAX : (long long)u;
  } else if (v.kind == j_integer) {
    n = v.integer;
  } else {
    // A number written with a point or an exponent is a double and is refused here, even when its
    // value is whole, such as 1.0.
    return fail_found(r, path, what, v);
  }
  // The callers keep lo and hi within int, so the cast after this test loses nothing.
  if (n < lo || n > hi)
    return fail_found(r, path, what, v);
  *out = (int)n;
  return true;
}

bool get_member_int(reader &r, const json_value &object, const std::string &path, const char *key, long long lo,
                    long long hi, const char *what, int *out)
{
  const json_value *v = member(object, key);
  if (!v)
    return fail(r, path, std::string("missing \"") + key + "\"");
  // A missing key is reported at the object's path, a wrong value at the path of the key itself.
  return get_int(r, *v, path + "." + key, lo, hi, what, out);
}

bool get_object(reader &r, const json_value &v, const std::string &path)
{
  return v.kind == j_object || fail_found(r, path, "an object", v);
}

// {x, y, w, h}; `with_place` false reads only {w, h}.
bool get_rect(reader &r, const json_value &object, const std::string &path, const char *key, bool with_place,
              long long lo_xy, quorvel_sheet_rect *out)
{
  const json_value *v = member(object, key);
  std::string p = path + "." + key;
  if (!v)
    return fail(r, path, std::string("missing \"") + key + "\"");
  if (!get_object(r, *v, p))
    return false;
  // Without a place, x and y are not looked for and are given as 0.
  out->x = out->y = 0;
  if (with_place && (!get_member_int(r, *v, p, "x", lo_xy, INT_MAX, "a whole number", &out->x) ||
                     !get_member_int(r, *v, p, "y", lo_xy, INT_MAX, "a whole number", &out->y)))
    return false;
  return get_member_int(r, *v, p, "w", 0, INT_MAX, "a whole number, 0 or more", &out->w) &&
         get_member_int(r, *v, p, "h", 0, INT_MAX, "a whole number, 0 or more", &out->h);
}

bool get_bool(reader &r, const json_value &object, const std::string &path, const char *key, bool *out)
{
  const json_value *v = member(object, key);
  *out = false;
  // A missing flag counts as false. One that is present must be true or false: null, 0 and "true"
  // are errors.
  if (!v)
    return true;
  if (v->kind != j_boolean)
    return fail_found(r, path + "." + key, "true or false", *v);
  *out = v->boolean;
  return true;
}

bool read_frame(reader &r, const json_value &v, const std::string &path, quorvel_sheet_frame *f)
{
  // The object test has to come first: on any other value member finds nothing, and the message
  // would speak of a missing "frame".
  if (!get_object(r, v, path) || !get_rect(r, v, path, "frame", true, 0, &f->frame) ||
      !get_bool(r, v, path, "rotated", &f->rotated) || !get_bool(r, v, path, "trimmed", &f->trimmed))
    return false;
  f->path = path;
  // Packers that neither trim nor time leave these out.
  f->sprite_source = {0, 0, f->frame.w, f->frame.h};
  // The default set above is replaced only when the key exists; once it exists, a fault in it is
  // an error and the default does not cover it.
  if (member(v, "spriteSourceSize") && !get_rect(r, v, path, "spriteSourceSize", true, 0, &f->sprite_source))
    return false;
  quorvel_sheet_rect size = {0, 0, f->sprite_source.x + f->sprite_source.w, f->sprite_source.y + f->sprite_source.h};
  if (member(v, "sourceSize")) {
    if (!get_rect(r, v, path, "sourceSize", false, 0, &size))
      return false;
    if (size.w < 1 || size.h < 1)
      return fail(r, path + ".sourceSize",
                  "expected a size of 1 x 1 or more, found " + shown(*member(v, "sourceSize")));
  }
  f->source_w = size.w;
  f->source_h = size.h;
  f->duration_ms = 0;
  // A missing duration leaves the 0, which a given one cannot be, as the range begins at 1. The
  // two cases therefore stay distinct.
  if (const json_value *d = member(v, "duration"))
    return get_int(r, *d, path + ".duration", 1, INT_MAX, "a positive number", &f->duration_ms);
  return true;
}

bool read_frames(reader &r, const json_value &root, quorvel_sheet *s)
{
  // Both forms of "frames" end in the same list, in the file's order: an array, with the name
  // taken from "filename", or an object, with the key as the name.
  const json_value *frames = member(root, "frames");
  if (!frames)
    return fail(r, "frames", "missing: the file has no \"frames\"");
  if (frames->kind == j_array) {
    for (size_t i = 0; i < frames->items.size(); i++) {
      quorvel_sheet_frame f{};
      std::string path = "frames[" + std::to_string(i) + "]";
      if (!read_frame(r, frames->items[i], path, &f))
        return false;
      // The name is optional in this form: a "filename" that is missing or no string is passed
      // over without an error.
      if (const json_value *n = member(frames->items[i], "filename"); n && n->kind == j_string)
        f.name = n->text;
      s->frames.push_back(f);
    }
  } else if (frames->kind == j_object) {
    for (size_t i = 0; i < frames->items.size(); i++) {
      quorvel_sheet_frame f{};
      if (!read_frame(r, frames->items[i], "frames[" + json_string(frames->keys[i]) + "]", &f))
        return false;
      f.name = frames->keys[i];
      s->frames.push_back(f);
    }
  } else {
    return fail_found(r, "frames", "an array or an object", *frames);
  }
  // Tags and slices rely on at least one frame: with none, their range from 0 to n_frames - 1
  // would be empty.
  if (s->frames.empty())
    return fail(r, "frames", "no frame");
  return true;
}

bool get_string(reader &r, const json_value &object, const std::string &path, const char *key, std::string *out)
{
  const json_value *v = member(object, key);
  if (!v)
    return fail(r, path, std::string("missing \"") + key + "\"");
  if (v->kind != j_string)
    return fail_found(r, path + "." + key, "a string", *v);
  *out = v->text;
  return true;
}

bool read_tag(reader &r, const json_value &v, const std::string &path, int n_frames, quorvel_sheet_tag *t)
{
  t->path = path;
  if (!get_object(r, v, path) || !get_string(r, v, path, "name", &t->name))
    return false;
  // Kept in a variable because get_member_int receives only a pointer to its characters.
  std::string range = "a frame from 0 to " + std::to_string(n_frames - 1);
  if (!get_member_int(r, v, path, "from", 0, n_frames - 1, range.c_str(), &t->from) ||
      !get_member_int(r, v, path, "to", 0, n_frames - 1, range.c_str(), &t->to))
    return false;
  // Both ends are included, so equal ones make a tag of one frame.
  if (t->to < t->from)
    return fail(r, path + ".to",
                "expected a frame from " + std::to_string(t->from) + " (\"from\") on, found " + std::to_string(t->to));
  t->direction = sheet_forward;
  if (const json_value *d = member(v, "direction")) {
    // The index in this list is cast to the direction, so its order must match the values of
    // quorvel_sheet_direction, with sheet_forward as 0.
    static const char *const names[] = {"forward", "reverse", "pingpong", "pingpong_reverse"};
    const char *expected = "\"forward\", \"reverse\", \"pingpong\" or \"pingpong_reverse\"";
    if (d->kind != j_string)
      return fail_found(r, path + ".direction", expected, *d);
    const std::string &s = d->text;
    size_t k = 0;
    while (k < 4 && s != names[k])
      k++;
    if (k == 4)
      return fail_found(r, path + ".direction", expected, *d);
    t->direction = (quorvel_sheet_direction)k;
  }
  // The editor writes the count as a string of digits; a number is taken too.
  t->repeat = 0;
  if (const json_value *rep = member(v, "repeat")) {
    const char *expected = "a count of 0 or more";
    if (rep->kind == j_string) {
      const std::string &s = rep->text;
      long long n = 0;
      // Nine digits at most keep the result at 999999999 or less, within int. A sign, a space or a
      // point is refused; leading zeros are accepted, so "007" is 7.
      if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return fail_found(r, path + ".repeat", expected, *rep);
      for (char c : s)
        n = n * 10 + (c - '0');
      t->repeat = (int)n;
    } else if (!get_int(r, *rep, path + ".repeat", 0, INT_MAX, expected, &t->repeat)) {
      return false;
    }
  }
  return true;
}

bool read_slice(reader &r, const json_value &v, const std::string &path, int n_frames, quorvel_sheet_slice *sl)
{
  if (!get_object(r, v, path) || !get_string(r, v, path, "name", &sl->name))
    return false;
  const json_value *keys = member(v, "keys");
  if (!keys)
    return fail(r, path, "missing \"keys\"");
  if (keys->kind != j_array || keys->items.empty())
    return fail_found(r, path + ".keys", "an array of one key or more", *keys);
  for (size_t i = 0; i < keys->items.size(); i++) {
    const json_value &k = keys->items[i];
    quorvel_sheet_slice_key key{};
    key.path = path + ".keys[" + std::to_string(i) + "]";
    // Each key must name a later frame than the one before it, so no frame has two keys. After a
    // key on frame 3 the next may begin at 4. After one on the last frame the range is empty, and
    // any further key is refused.
    int first = sl->keys.empty() ? 0 : sl->keys.back().frame + 1;
    std::string range = first == 0 ? "a frame from 0 to " + std::to_string(n_frames - 1)
                                   : "a frame after " + std::to_string(first - 1) + " (keys in frame order), up to " +
                                         std::to_string(n_frames - 1);
    if (!get_object(r, k, key.path) ||
        !get_member_int(r, k, key.path, "frame", first, n_frames - 1, range.c_str(), &key.frame) ||
        !get_rect(r, k, key.path, "bounds", true, INT_MIN, &key.bounds))
      return false;
    if (const json_value *p = member(k, "pivot")) {
      std::string pp = key.path + ".pivot";
      if (!get_object(r, *p, pp) || !get_member_int(r, *p, pp, "x", INT_MIN, INT_MAX, "a whole number", &key.pivot_x) ||
          !get_member_int(r, *p, pp, "y", INT_MIN, INT_MAX, "a whole number", &key.pivot_y))
        return false;
      // Set only after both coordinates have been read, so a true flag means a full pivot.
      key.has_pivot = true;
    }
    sl->keys.push_back(key);
  }
  return true;
}

bool read_meta(reader &r, const json_value &root, quorvel_sheet *s)
{
  const json_value *meta = member(root, "meta");
  // The whole block is optional, and so are "image", "frameTags" and "slices" inside it.
  if (!meta)
    return true;
  if (!get_object(r, *meta, "meta"))
    return false;
  if (const json_value *image = member(*meta, "image")) {
    if (image->kind != j_string)
      return fail_found(r, "meta.image", "a string", *image);
    s->image = image->text;
  }
  // Tags and slice keys are checked against this count, so read_frames has to run before this
  // method.
  int n = (int)s->frames.size();
  if (const json_value *tags = member(*meta, "frameTags")) {
    if (tags->kind != j_array)
      return fail_found(r, "meta.frameTags", "an array", *tags);
    for (size_t i = 0; i < tags->items.size(); i++) {
      quorvel_sheet_tag t{};
      if (!read_tag(r, tags->items[i], "meta.frameTags[" + std::to_string(i) + "]", n, &t))
        return false;
      s->tags.push_back(t);
    }
  }
  if (const json_value *slices = member(*meta, "slices")) {
    if (slices->kind != j_array)
      return fail_found(r, "meta.slices", "an array", *slices);
    for (size_t i = 0; i < slices->items.size(); i++) {
      quorvel_sheet_slice sl{};
      if (!read_slice(r, slices->items[i], "meta.slices[" + std::to_string(i) + "]", n, &sl))
        return false;
      s->slices.push_back(sl);
    }
  }
  return true;
}

}  // namespace

bool quorvel_sheet_parse(const char *name, const std::string &text, quorvel_sheet *sheet, std::string *why)
{
  *sheet = quorvel_sheet{};
  reader r{name, why};
  parser p{};
  p.s.text = text.data();
  p.s.size = text.size();
  json_value root;
  // Loads the first token, which parse_value expects to find in place.
  next(p);
  if (parse_value(p, &root, 0)) {
    // Only the end may follow the outermost value, so "{} {}" is refused.
    next(p);
    if (p.token != t_end)
      stop(p, not_json);
  }
  if (p.problem == not_json) {
    size_t at = p.at < text.size() ? p.at : text.size();
    size_t line = 1, column = 1;
    // Lines and columns begin at 1, and a column counts bytes, not characters. In a text of "{", a
    // newline, two spaces and "x", the x at index 4 is reported as 2:3.
    for (size_t i = 0; i < at; i++) {
      if (text[i] == '\n') {
        line++;
        column = 1;
      } else {
        column++;
      }
    }
    *why = std::string(name) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": not valid JSON" +
           (at >= text.size() ? " (the text ends too early)" : "");
    return false;
  }
  if (p.problem == too_deep)
    return fail(r, "", "nested more than " + std::to_string(max_depth) + " deep: this is not a sprite sheet");
  if (p.problem == key_twice)
    return fail(r, "", "the key " + json_string(p.twice) + " is given twice in one object");
  if (root.kind != j_object)
    return fail_found(r, "", "an object with \"frames\"", root);
  // The order matters, since read_meta checks frame numbers against the frames already read. On
  // failure the sheet is emptied again, so the caller does not get a half-filled one.
  if (!read_frames(r, root, sheet) || !read_meta(r, root, sheet)) {
    *sheet = quorvel_sheet{};
    return false;
  }
  return true;
}

bool quorvel_sheet_read(const char *path, quorvel_sheet *sheet, std::string *why)
{
  *sheet = quorvel_sheet{};
#ifdef _WIN32
  // Binary mode keeps Windows from turning line ends into single newlines and from taking a Ctrl-Z
  // byte as the end, so the parser sees the file's own bytes.
  int fd = _open(path, _O_RDONLY | _O_BINARY);
#else
  // O_CLOEXEC keeps the descriptor from passing to a program started by another thread in the
  // meantime.
  int fd = open(path, O_RDONLY | O_CLOEXEC);
#endif
  if (fd < 0) {
    *why = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buf[65536];
  int err = 0;
  // A read may return less than the buffer holds, so reading goes on until it gives 0. A read
  // interrupted by a signal (EINTR) matches none of the branches that leave the loop and is tried
  // again.
  for (;;) {
#ifdef _WIN32
    int n = _read(fd, buf, sizeof buf);
#else
    ssize_t n = read(fd, buf, sizeof buf);
#endif
    if (n > 0) {
      text.append(buf, (size_t)n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved at once, since closing the file may change errno before the message is built.
      err = errno;
      break;
    }
  }
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
  if (err != 0) {
    *why = std::string(path) + ": " + std::strerror(err);
    return false;
  }
  // The path also serves as the name at the front of each message from the parser and the checks.
  return quorvel_sheet_parse(path, text, sheet, why);
}
