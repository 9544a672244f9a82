/*
 * Converts between TimeStamp and RFC 3339 text with its own calendar arithmetic; only nowLocal
 * asks the C library for a zone offset. unixSec counts in UTC throughout: formatting adds
 * offsetSec before it splits the time into fields, and parsing subtracts it after putting them
 * together. daysFromCivil and civilFromDays are each other's inverse and must be changed together.
 */
#include "base/rfc3339.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace qv {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months run from March = 0 to February = 11, and (153 * month + 2) / 5 is the number of days
  // before the month: 31 for April, 61 for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe 135080; 4 * 146097 + 135080 is 719468, so the result is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters only on the final day of
  // an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

unsigned daysIn(std::int64_t y, unsigned m) {
  static const unsigned d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : d[m - 1];
}

}  // namespace

TimeStamp nowLocal() {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  TimeStamp t;
  t.unixSec = ns / 1000000000;
  t.nanos = static_cast<std::int32_t>(ns % 1000000000);
  std::time_t tt = static_cast<std::time_t>(t.unixSec);
  std::tm tm{};
  localtime_r(&tt, &tm);
  t.offsetSec = static_cast<std::int32_t>(tm.tm_gmtoff);
  t.utc = t.offsetSec == 0;
  return t;
}

std::string formatRFC3339Nano(const TimeStamp& t) {
  std::int64_t local = t.unixSec + t.offsetSec;
  // Rounds down for times before 1970: local = -1 gives day -1 and second 86399, that is 23:59:59
  // on 1969-12-31.
  std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  std::int64_t secs = local - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                static_cast<long long>(secs % 60));
  std::string out = buf;
  if (t.nanos != 0) {
    char frac[16];
    // Padding to nine digits keeps the leading zeros: 5000000 becomes "005000000" and, with the
    // zeros at the end dropped, ".005".
    std::snprintf(frac, sizeof frac, "%09d", t.nanos);
    std::string f = frac;
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  if (t.utc) {
    out += "Z";
  } else {
    int off = t.offsetSec;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, off / 3600, off / 60 % 60);
    out += buf;
  }
  return out;
}

Result<TimeStamp> parseRFC3339(std::string_view s) {
  auto bad = [&] { return fail("parsing time \"" + std::string(s) + "\" as RFC 3339: bad format"); };
  int Y, M, D, h, mi, se;
  // The length test comes before the single characters are read; 20 is the shortest full form,
  // with a "Z" and no fraction.
  if (!digits(s, 0, 4, Y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, M) || s[7] != '-' ||
      !digits(s, 8, 2, D) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return bad();
  // The month is checked before daysIn uses it as an index. Second 60 is refused, so a leap second
  // does not parse.
  if (M < 1 || M > 12 || D < 1 || static_cast<unsigned>(D) > daysIn(Y, static_cast<unsigned>(M)) || h > 23 ||
      mi > 59 || se > 59)
    return bad();
  size_t i = 19;
  TimeStamp t;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t start = i;
    std::int64_t frac = 0;
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits after the ninth are read but dropped, without rounding; fewer are scaled up below,
      // so ".5" becomes 500000000.
      if (n < 9) {
        frac = frac * 10 + (s[i] - '0');
        ++n;
      }
      ++i;
    }
    if (i == start) return bad();
    while (n < 9) {
      frac *= 10;
      ++n;
    }
    t.nanos = static_cast<std::int32_t>(frac);
  }
  if (i >= s.size()) return bad();
  if (s[i] == 'Z' || s[i] == 'z') {
    t.utc = true;
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    int oh, om;
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om) || oh > 23 ||
        om > 59)
      return bad();
    // utc stays false here, so "+00:00" is written back as "+00:00" and not as "Z".
    t.offsetSec = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return bad();
  }
  if (i != s.size()) return bad();
  t.unixSec = daysFromCivil(Y, static_cast<unsigned>(M), static_cast<unsigned>(D)) * 86400 + h * 3600 + mi * 60 +
              se - t.offsetSec;
  return t;
}

}  // namespace qv
