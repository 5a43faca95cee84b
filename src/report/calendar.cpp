/*
 * Converts between calendar dates and day numbers by plain integer arithmetic, without the
 * system's time functions. ParseDate checks its result by turning the day number back into text,
 * so DayOfDate and DateText must stay exact inverses.
 */
#include "report/calendar.hpp"

#include <cstdio>

namespace tapir::report {

// The civil calendar's days counted in eras of 400 years, after Howard Hinnant's algorithms.
std::int64_t DayOfDate(int year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the end.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  // Division truncates toward zero; the shift by 399 puts year -1 in era -1, not era 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  // 1 March is day 0, and 1 April is (153 * 1 + 2) / 5 + 1 - 1 = 31.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::string DateText(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  // The terms take out the leap days: the era's last day, 146096, gives 145999 / 365 = 399, where
  // a plain division would give 400.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day));
  return text;
}

std::optional<std::int64_t> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < lengths[i]; ++k) {
      const char c = text[starts[i] + k];
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return std::nullopt;
  const std::int64_t day = DayOfDate(parts[0], parts[1], parts[2]);
  // A day past the month's end comes back as another date.
  if (DateText(day) != text) return std::nullopt;
  return day;
}

// Day 0 has weekday 3, so its Monday is day -3; the added 7 keeps the remainder from being
// negative before 1970.
std::int64_t WeekStart(std::int64_t day) {
  // 1970-01-01 was a Thursday.
  const std::int64_t weekday = ((day + 3) % 7 + 7) % 7;  // Monday 0
  return day - weekday;
}

}  // namespace tapir::report
