#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tapir::report {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DayOfDate(int year, int month, int day);

// "YYYY-MM-DD" of a day number.
std::string DateText(std::int64_t day);

// The day number of "YYYY-MM-DD", or nothing for any other text or a date that does not exist.
std::optional<std::int64_t> ParseDate(std::string_view text);

// The Monday of the day's week.
std::int64_t WeekStart(std::int64_t day);

}  // namespace tapir::report
