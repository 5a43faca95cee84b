/*
 * Builds the progress report in two passes. First the history source calls the Collector, which
 * sums sessions, lines and keys into one Group for each language and layout; then WriteGroup
 * prints each group's sections through a Writer. Nothing is written until reading has succeeded.
 * Within a group, letters are known by slot numbers that index the tables of keys, pairs and
 * confusions, and days are kept apart so that Periods can gather the older ones into weeks.
 * Sessions and lessons must arrive before the lines that depend on them.
 */
#include "report/report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/console.hpp"
#include "platform/time_of_day.hpp"
#include "platform/utf8.hpp"
#include "platform/video_memory.hpp"
#include "report/calendar.hpp"
#include "report/plot.hpp"
#include "screen/keyboard_image.hpp"

namespace tapir::report {
namespace {

constexpr int kWidth = 80;
constexpr std::size_t kDaysShown = 30;   // the latest days with practice; weeks before them
constexpr int kFingers = 9;              // eight fingers and the thumbs
constexpr int kThumb = 8;
// The pair tables have this number squared, 65536 entries, for each group. Letters past the limit
// get no slot and are left out of the figures per letter.
constexpr int kMaxLetters = 256;         // distinct letters followed per language
constexpr int kPairMinimum = 3;          // a pair's mean is shown from this many waits on
constexpr std::uint64_t kTransitionMinimum = 10;
constexpr int kBeatBinMs = 50;
constexpr int kBeatBins = 10;            // -250 ms to +250 ms

// Indexed by finger number, which must agree with the numbers the keyboard picture gives its keys;
// the thumb has to stay at kThumb.
constexpr std::array<const char*, kFingers> kFingerNames = {
    "L little", "L ring", "L middle", "L index", "R index", "R middle", "R ring", "R little",
    "thumb"};

// A running count, sum and sum of squares. Mean and spread come from these three, so single values
// need not be kept and two sets merge by addition.
struct Moments {
  std::uint64_t n = 0;
  double sum = 0;
  double squares = 0;
  void Add(double x) {
    ++n;
    sum += x;
    squares += x * x;
  }
  // The result is the same as if the other's values had been added one by one, which lets days be
  // summed into periods and totals.
  void Add(const Moments& other) {
    n += other.n;
    sum += other.sum;
    squares += other.squares;
  }
  // An empty set gives 0, so callers look at n where that could be taken for a real mean.
  double Mean() const { return n ? sum / static_cast<double>(n) : 0; }
  // The standard deviation in per cent of the mean, as a line's rhythm is figured.
  std::optional<double> Unevenness() const {
    // The divisor n - 1 needs two values, and a percentage of the mean needs a positive mean.
    if (n < 2 || sum <= 0) return std::nullopt;
    const double mean = Mean();
    // For 100 and 200 the squares sum to 50000; less 2 * 150 * 150 that leaves 5000, whose root of
    // 70.7 is 47 per cent of 150. Rounding can push the difference just below 0, hence the max.
    const double variance =
        std::max(0.0, (squares - static_cast<double>(n) * mean * mean) / static_cast<double>(n - 1));
    return std::sqrt(variance) * 100 / mean;
  }
};

// One local day of a group. The counts, speeds and rhythms come from finished lines, the
// transitions from unfinished ones too. Speeds and rhythms are kept singly because the median of a
// week cannot be figured from its days' medians.
struct DayStats {
  std::uint64_t lines = 0;
  std::uint64_t characters = 0;
  std::uint64_t errors = 0;
  std::vector<std::int32_t> speeds;
  std::vector<std::int32_t> rhythms;
  // Indexed by from * kFingers + to, so finger 3 to finger 4 is entry 31.
  std::array<Moments, kFingers * kFingers> transitions;
};

struct LetterStats {
  // Counts each time the letter was awaited, wrong keys included, so wrong / keys is the error
  // rate. A letter that was merely hit by mistake has a slot with 0 here.
  std::uint64_t keys = 0;
  std::uint64_t wrong = 0;
  Moments wait;  // right keys' timed waits, in ms
};

struct BestLine {
  // -1 stands for no line yet, so that even a speed of 0 becomes a record.
  std::int32_t speed = -1;
  std::uint32_t errors = 0;
  std::int64_t day = 0;
};

// A day's lines with the metronome on in a language and layout's lessons.
struct LessonDay {
  std::uint64_t lines = 0;
  std::int32_t first_tempo = 0;
  std::int32_t last_tempo = 0;
  int faster = 0;  // steps of the ladder within the day, or from the day before
  int slower = 0;
  Moments distance;  // ms from the beat, each key's
};

// What the report knows of one language and layout. The Collector fills it and the Write functions
// read it as const; the vectors letter, letters and finger grow together, one entry a slot.
struct Group {
  std::string language;
  std::string layout;
  std::string alphabet_title;
  std::optional<KeyboardLook> keyboard;
  std::unordered_set<std::int64_t> sessions;
  std::uint64_t lines = 0;
  // Lines that were not finished; their time and characters are in the totals all the same.
  std::uint64_t left = 0;
  std::uint64_t characters = 0;
  double seconds = 0;
  // Ordered by local day number, which Periods and the search for the longest run rely on. A day
  // with nothing but unfinished lines has an entry too.
  std::map<std::int64_t, DayStats> days;
  // Letters by slot, so that a key costs no hash lookup.
  std::vector<int> small_slot = std::vector<int>(0x800, -1);
  // Slots of the code points from 0x800 on, too many for a direct table.
  std::unordered_map<char32_t, int> large_slot;
  std::vector<char32_t> letter;
  std::vector<LetterStats> letters;
  std::vector<int> finger;
  // Waits in ms, indexed by the first letter's slot * kMaxLetters + the second's.
  std::vector<Moments> pairs = std::vector<Moments>(kMaxLetters * kMaxLetters);
  // The key hit instead of the one awaited: by slots, and by code points past the slots.
  std::vector<std::uint64_t> confused = std::vector<std::uint64_t>(kMaxLetters * kMaxLetters);
  // The key holds the awaited code point in the upper 32 bits and the typed one in the lower.
  std::unordered_map<std::uint64_t, std::uint64_t> confusions;
  BestLine best;
  std::array<std::uint64_t, kBeatBins + 2> beat_bins{};  // below, the bins, above
  Moments beat;
  Moments beat_distance;
  std::optional<platform::StoredLesson> lesson;
  std::map<std::int64_t, LessonDay> lesson_days;
  // Kept from one day to the next, so a day's first line is compared with the last one before it;
  // 0 means no lesson line yet.
  std::int32_t lesson_tempo = 0;  // the last lesson line's
  std::vector<platform::HistoryTime> session_starts;  // in the order recorded

  // The local time's offset at a moment: that of the last session begun by then (the first
  // session's before any), so that the lessons' moments read as the lines' do.
  std::int32_t OffsetAt(std::int64_t utc_ms, std::int32_t otherwise) const {
    // The loop runs through all starts without stopping, so the latest recorded among those begun
    // by the moment decides. The caller's value serves when the group has no session.
    std::int32_t offset = session_starts.empty() ? otherwise : session_starts.front().OffsetMinutes;
    for (const platform::HistoryTime& start : session_starts) {
      if (start.UnixMilliseconds <= utc_ms) offset = start.OffsetMinutes;
    }
    return offset;
  }

  // Finds the letter's slot, giving it the next free one at first sight. The result is -1 when the
  // slots are used up, so callers must check it before indexing.
  int Slot(char32_t c) {
    int* slot = nullptr;
    if (c < 0x800) {
      slot = &small_slot[c];
    } else {
      // try_emplace leaves an existing slot alone and enters -1 for a new code point.
      slot = &large_slot.try_emplace(c, -1).first->second;
    }
    if (*slot < 0 && letter.size() < kMaxLetters) {
      *slot = static_cast<int>(letter.size());
      letter.push_back(c);
      letters.emplace_back();
      // The space belongs to the thumb even without a keyboard picture; other letters have no
      // finger until GroupOf sets it.
      finger.push_back(c == U' ' ? kThumb : -1);
    }
    return *slot;
  }
};

// Receives the history and sorts it into groups. Session ties an id to a group, Lesson stores the
// state of the lessons, and Line does the counting, so Line depends on both having been called
// first.
class Collector final : public platform::HistoryVisitor {
 public:
  explicit Collector(const ReportOptions& options) : options_(options) {}

  void Session(const platform::StoredSession& session) override {
    Group& group = GroupOf(session.Language, session.Layout);
    // Each session overwrites the title, so the one read last is shown.
    group.alphabet_title = session.AlphabetTitle;
    group.session_starts.push_back(session.Start);
    // The pointer stays good while other groups are added, because a std::map does not move its
    // elements.
    session_group_[session.Id] = &group;
  }

  void Lesson(const platform::StoredLesson& lesson) override {
    // Must come before the group's lines: Line counts the tempo ladder only where a lesson is
    // already stored. It may also create a group without days, which WriteReport passes over.
    GroupOf(lesson.Language, lesson.Layout).lesson = lesson;
  }

  void Line(const platform::StoredLine& line, std::span<const platform::HistoryKey> keys) override {
    const auto found = session_group_.find(line.SessionId);
    // A line whose session was not reported has no group to go to and is ignored.
    if (found == session_group_.end()) return;
    Group& g = *found->second;
    // The day is that of the line's end, so a line typed across midnight counts for the later day.
    const std::int64_t day = platform::LocalDay(line.End);
    DayStats& d = g.days[day];
    g.sessions.insert(line.SessionId);
    g.seconds += line.Seconds;
    g.characters += line.Characters;
    if (line.Finished) {
      ++g.lines;
      ++d.lines;
      d.characters += line.Characters;
      d.errors += line.Errors;
      if (line.Speed) {
        d.speeds.push_back(*line.Speed);
        // The comparison is strict, so of equal speeds the line read first keeps the record.
        if (*line.Speed > g.best.speed) g.best = {*line.Speed, line.Errors, day};
      }
      if (line.Rhythm) d.rhythms.push_back(*line.Rhythm);
    } else {
      ++g.left;
    }
    // Slot of the key before if it was hit right, else -1. Waits join a pair only when both of its
    // keys were right and both have slots.
    int previous = -1;
    Moments line_distance;
    for (const platform::HistoryKey& key : keys) {
      if (line.MetronomeOn && key.BeatOffsetMicroseconds) {
        // Taken before the slot is looked up, so a key whose letter has no slot still counts for
        // the ladder's distance from the beat.
        line_distance.Add(std::abs(*key.BeatOffsetMicroseconds / 1000.0));
      }
      const int slot = g.Slot(key.Expected);
      if (slot < 0) {
        previous = -1;
        continue;
      }
      LetterStats& stats = g.letters[static_cast<std::size_t>(slot)];
      ++stats.keys;
      if (line.MetronomeOn && key.BeatOffsetMicroseconds) {
        const double ms = *key.BeatOffsetMicroseconds / 1000.0;
        g.beat.Add(ms);
        g.beat_distance.Add(std::abs(ms));
        // At -30 ms the floor is -1, which gives bin 4 and entry 5, the one from -50 to 0. At 260
        // ms the bin is 10 and the entry 11, past the last bin.
        const int bin = static_cast<int>(std::floor(ms / kBeatBinMs)) + kBeatBins / 2;
        g.beat_bins[static_cast<std::size_t>(std::clamp(bin + 1, 0, kBeatBins + 1))]++;
      }
      // Typed holds a value when another key than the awaited one was hit.
      if (key.Typed) {
        ++stats.wrong;
        const int typed = g.Slot(*key.Typed);
        if (typed >= 0) {
          ++g.confused[static_cast<std::size_t>(slot * kMaxLetters + typed)];
        } else {
          // The typed letter got no slot, so the pair is counted by its code points.
          ++g.confusions[(std::uint64_t{key.Expected} << 32) | *key.Typed];
        }
        // A wrong key breaks the chain: the next right key's wait goes to its letter but to no
        // pair.
        previous = -1;
        continue;
      }
      if (key.Timed) {
        const double ms = key.WaitMicroseconds / 1000.0;
        stats.wait.Add(ms);
        // An untimed key does not get this far, yet it still becomes the previous key below, so
        // the wait after it does join a pair.
        if (previous >= 0) {
          g.pairs[static_cast<std::size_t>(previous * kMaxLetters + slot)].Add(ms);
          const int from = g.finger[static_cast<std::size_t>(previous)];
          const int to = g.finger[static_cast<std::size_t>(slot)];
          // Both fingers must be known, which for letters other than the space needs the keyboard
          // picture.
          if (from >= 0 && to >= 0) d.transitions[static_cast<std::size_t>(from * kFingers + to)].Add(ms);
        }
      }
      previous = slot;
    }
    // The ladder climbs on finished lines typed with the metronome on since the lessons began.
    if (g.lesson && line.Finished && line.MetronomeOn &&
        line.End.UnixMilliseconds >= g.lesson->StartedMs) {
      LessonDay& ld = g.lesson_days[day];
      // The count is still 0 when tested on the day's first line, so that line sets the day's
      // first tempo.
      if (ld.lines++ == 0) ld.first_tempo = line.MetronomeTempo;
      // The first lesson line has nothing to be compared with and counts as no step.
      if (g.lesson_tempo != 0 && line.MetronomeTempo != g.lesson_tempo) {
        // Fewer ticks a beat is faster.
        ++(line.MetronomeTempo < g.lesson_tempo ? ld.faster : ld.slower);
      }
      g.lesson_tempo = ld.last_tempo = line.MetronomeTempo;
      // Merged as sums, so every key weighs the same whatever the length of its line.
      ld.distance.Add(line_distance);
    }
  }

  std::map<std::pair<std::string, std::string>, Group>& Groups() { return groups_; }

 private:
  // Finds the group or sets it up on first use. The keyboard is asked for at that point, so the
  // callback runs once for each language and layout.
  Group& GroupOf(const std::string& language, const std::string& layout) {
    auto [it, added] = groups_.try_emplace({language, layout});
    Group& group = it->second;
    if (added) {
      group.language = language;
      group.layout = layout;
      // The callback may be unset and may find no picture; the sections that need one then print a
      // note.
      if (options_.Keyboard) group.keyboard = options_.Keyboard(language, layout);
      if (group.keyboard) {
        for (const screen::PictureKey& key : screen::PictureKeys(group.keyboard->Texts)) {
          // The picture's keys take their slots before any typed letter does, so they are the last
          // to suffer from the limit on slots.
          const int slot = group.Slot(group.keyboard->Page->ToUnicode(key.label));
          if (key.finger && slot >= 0) group.finger[static_cast<std::size_t>(slot)] = *key.finger;
        }
      }
    }
    return group;
  }

  // A reference, so the options must outlive the collector.
  const ReportOptions& options_;
  std::map<std::pair<std::string, std::string>, Group> groups_;
  // The pointers lead into groups_ and are good as long as it is.
  std::unordered_map<std::int64_t, Group*> session_group_;
};

// ---- Text ----

std::string Format(const char* format, double value) {
  // The format must take exactly one double; text beyond 63 characters is cut off.
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Int(std::uint64_t value) { return std::to_string(value); }

// Pads by characters instead of bytes, so letters of several bytes keep the columns straight. A
// text that is too long is returned whole and pushes the rest to the right.
std::string Left(const std::string& text, std::size_t width) {
  const std::size_t used = Columns(text);
  return used >= width ? text : text + std::string(width - used, ' ');
}

std::string Right(const std::string& text, std::size_t width) {
  const std::size_t used = Columns(text);
  return used >= width ? text : std::string(width - used, ' ') + text;
}

std::string Duration(double seconds) {
  // Seconds are rounded and minutes cut: 59.6 s shows as 1 min, and 3725 s as 1 h 02 min.
  const auto total = static_cast<std::int64_t>(std::lround(seconds));
  if (total < 60) return std::to_string(total) + " s";
  const std::int64_t minutes = total / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  char text[32];
  std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(minutes / 60),
                static_cast<long long>(minutes % 60));
  return text;
}

// Takes a copy, since it sorts. The list must not be empty; an even number gives the mean of the
// middle two, so 200 and 211 make 205.5.
template <typename T>
double Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The output together with the options that shape it, so that each section asks here for its
// letters, marks and colours and needs no ASCII or colour cases of its own for them.
class Writer {
 public:
  Writer(std::ostream& out, const ReportOptions& options) : out_(out), options_(options) {}

  // Trailing blanks are dropped, which lets sections pad their last column freely; without an
  // argument it writes an empty line.
  void Line(std::string text = {}) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out_ << text << '\n';
  }
  void Heading(const std::string& text) {
    Line();
    Line(options_.Colour ? "\x1b[1m" + text + "\x1b[0m" : text);
  }
  bool Ascii() const { return options_.Plot == PlotStyle::kAscii; }
  std::string Letter(char32_t c) const {
    // A space would be invisible in the tables, so it gets a sign.
    if (c == U' ') return Ascii() ? "_" : "␣";
    std::string text;
    platform::AppendUtf8(text, c);
    return text;
  }
  std::string Arrow() const { return Ascii() ? "->" : "→"; }
  // A heat level's mark, coloured on a terminal: 0 no keys, 1 to 4 low to high.
  std::string Shade(int level, const std::string& text) const {
    // Black text on green, yellow, red or magenta for levels 1 to 4. Entry 0 just fills the place,
    // as level 0 returns the text uncoloured.
    static constexpr const char* kBackground[] = {"", "42", "43", "41", "45"};
    if (!options_.Colour || level == 0) return text;
    return std::string("\x1b[30;") + kBackground[level] + "m" + text + "\x1b[0m";
  }
  // The level indexes five marks and must be 0 to 4.
  std::string Mark(int level) const {
    static constexpr const char* kBlocks[] = {" ", "░", "▒", "▓", "█"};
    static constexpr const char* kAsciiMarks[] = {" ", ".", ":", "*", "#"};
    return (Ascii() ? kAsciiMarks : kBlocks)[level];
  }
  const ReportOptions& Options() const { return options_; }

 private:
  std::ostream& out_;
  const ReportOptions& options_;
};

// ---- Periods: the latest days with practice, weeks before them ----

struct Period {
  std::string label;       // in the table
  std::string short_label; // under a plot
  // Points into the group's days, so the group must stay unchanged while periods are in use.
  std::vector<const DayStats*> days;
};

std::vector<Period> Periods(const Group& g) {
  std::vector<Period> periods;
  // Counts days with practice, not calendar days: of 45 such days the first 15 go into weeks and
  // the other 30 stand alone.
  const std::size_t first_day =
      g.days.size() > kDaysShown ? g.days.size() - kDaysShown : 0;
  std::size_t index = 0;
  std::optional<std::int64_t> week;
  for (const auto& [day, stats] : g.days) {
    if (index++ < first_day) {
      const std::int64_t monday = WeekStart(day);
      // An empty optional differs from every value, so the first day opens a week.
      if (week != monday) {
        week = monday;
        periods.push_back({"week of " + DateText(monday), DateText(monday), {}});
      }
    } else {
      periods.push_back({DateText(day), DateText(day), {}});
    }
    // There is a period to add to by now, since the first day has pushed one in either branch.
    periods.back().days.push_back(&stats);
  }
  return periods;
}

// A missing figure is kept apart from 0: the table shows it as a dash and the charts leave a gap.
struct PeriodFigures {
  std::uint64_t lines = 0;
  std::optional<double> median_speed;
  std::optional<std::int32_t> best_speed;
  std::optional<double> errors_per_100;
  std::optional<double> rhythm;
};

// Pools the speeds and rhythms of all the period's days before taking medians, so a day with more
// lines weighs more in its week.
PeriodFigures Figures(const Period& period) {
  PeriodFigures f;
  std::vector<std::int32_t> speeds;
  std::vector<std::int32_t> rhythms;
  std::uint64_t characters = 0;
  std::uint64_t errors = 0;
  for (const DayStats* d : period.days) {
    f.lines += d->lines;
    speeds.insert(speeds.end(), d->speeds.begin(), d->speeds.end());
    rhythms.insert(rhythms.end(), d->rhythms.begin(), d->rhythms.end());
    characters += d->characters;
    errors += d->errors;
  }
  if (!speeds.empty()) {
    f.median_speed = Median(speeds);
    f.best_speed = *std::max_element(speeds.begin(), speeds.end());
  }
  // 6 errors in 300 characters are 2.0. Errors without characters divide by 0 here, and the next
  // line replaces that result with 100.
  if (characters + errors > 0) f.errors_per_100 = errors * 100.0 / static_cast<double>(characters);
  if (characters == 0 && errors > 0) f.errors_per_100 = 100;
  if (!rhythms.empty()) f.rhythm = Median(rhythms);
  return f;
}

// ---- Sections ----

void WriteTotals(Writer& w, const Group& g) {
  w.Heading("Totals");
  // Finished lines, with the others named beside them; the time and the characters below take in
  // both.
  const std::string lines =
      Int(g.lines) + (g.left ? " (and " + Int(g.left) + " left by Esc)" : "");
  w.Line("  " + Left("Time practised", 16) + Left(Duration(g.seconds), 22) + Left("Lines", 12) +
         lines);
  w.Line("  " + Left("Sessions", 16) + Left(Int(g.sessions.size()), 22) + Left("Characters", 12) +
         Int(g.characters));
  w.Line("  " + Left("Days", 16) + Int(g.days.size()));
}

void WritePeriods(Writer& w, const std::vector<Period>& periods,
                  const std::vector<PeriodFigures>& figures) {
  // The latest 30 days make one period each, so there are more periods than that exactly when
  // older days were gathered into weeks.
  w.Heading("Per day" + std::string(periods.size() > kDaysShown ? " (weeks before the last 30 days)" : ""));
  w.Line("  " + Left("", 20) + Right("Lines", 6) + Right("Speed median", 14) + Right("best", 6) +
         Right("Errors/100", 12) + Right("Rhythm", 8));
  // Works for the figures of either number type; a missing one becomes a dash.
  const auto value = [](const auto& v, const char* format) {
    return v ? Format(format, static_cast<double>(*v)) : std::string("-");
  };
  // figures[i] belongs to periods[i], as WriteGroup builds the two lists in step.
  for (std::size_t i = 0; i < periods.size(); ++i) {
    const PeriodFigures& f = figures[i];
    w.Line("  " + Left(periods[i].label, 20) + Right(Int(f.lines), 6) +
           Right(value(f.median_speed, "%.0f"), 14) + Right(value(f.best_speed, "%.0f"), 6) +
           Right(value(f.errors_per_100, "%.1f"), 12) + Right(value(f.rhythm, "%.0f"), 8));
  }
}

void WritePlots(Writer& w, const std::vector<Period>& periods,
                const std::vector<PeriodFigures>& figures) {
  std::vector<std::string> labels;
  std::vector<std::optional<double>> speed;
  std::vector<std::optional<double>> errors;
  for (std::size_t i = 0; i < periods.size(); ++i) {
    labels.push_back(periods[i].short_label);
    speed.push_back(figures[i].median_speed);
    errors.push_back(figures[i].errors_per_100);
  }
  w.Heading("Speed, characters a minute (median of each day or week)");
  // Missing figures are passed on as they are, so the chart has a gap for a period without a
  // speed.
  for (const std::string& line : BarChart(speed, labels, 6, kWidth, w.Options().Plot)) w.Line(line);
  w.Heading("Errors per 100 characters");
  for (const std::string& line : BarChart(errors, labels, 4, kWidth, w.Options().Plot)) w.Line(line);
}

// The keyboard picture with each key marked by its level (0: no keys).
void WriteHeatMap(Writer& w, const Group& g, const std::string& title,
                  const std::function<int(const LetterStats&)>& level,
                  const std::array<std::string, 4>& legend) {
  // The keyboard is drawn into a screen in memory, then read back cell by cell and written as
  // text. Cells that belong to a key with a level are replaced by its marks on the way.
  w.Heading(title);
  if (!g.keyboard) {
    w.Line("  (no keyboard picture: the language's files were not found)");
    return;
  }
  platform::VideoMemory video;
  platform::Console console(video);
  screen::DrawKeyboard(console, true, g.keyboard->Texts, langdata::ColorSettings{});
  std::map<std::pair<int, int>, int> levels;  // (row, column) of a key's label
  for (const screen::PictureKey& key : screen::PictureKeys(g.keyboard->Texts)) {
    const char32_t c = g.keyboard->Page->ToUnicode(key.label);
    // Looked up directly instead of through Slot, which would give new slots and cannot be called
    // on a const group.
    const int slot = c < 0x800 ? g.small_slot[c] : -1;
    int mark = 0;
    // The level functions divide by the number of keys, so a letter that was not awaited keeps
    // mark 0.
    if (slot >= 0 && g.letters[static_cast<std::size_t>(slot)].keys > 0) {
      mark = level(g.letters[static_cast<std::size_t>(slot)]);
    } else if (c >= 0x800) {
      const auto found = g.large_slot.find(c);
      if (found != g.large_slot.end() && g.letters[static_cast<std::size_t>(found->second)].keys)
        mark = level(g.letters[static_cast<std::size_t>(found->second)]);
    }
    levels[{key.row, key.column}] = mark;
  }
  constexpr int kFirst = screen::kKeyboardColumn;
  constexpr int kLast = screen::kKeyboardColumn + 60;
  for (int row = screen::kKeyboardRow; row < screen::kKeyboardRow + 11; ++row) {
    std::string line = "  ";
    for (int column = kFirst; column <= kLast; ++column) {
      // Looks one column ahead: a key is three cells wide with its label in the middle, so a label
      // in the next column means that this cell is the key's left edge.
      const auto found = levels.find({row, column + 1});
      if (found != levels.end() && found->second > 0) {
        // The key's three cells: its mark, its label, its mark.
        std::string cells = w.Options().Colour ? " " : w.Mark(found->second);
        cells += w.Letter(g.keyboard->Page->ToUnicode(video.Char(column + 1, row)));
        cells += w.Options().Colour ? " " : w.Mark(found->second);
        line += w.Shade(found->second, cells);
        // Two more here and one from the loop step past the key's three cells.
        column += 2;
        continue;
      }
      const char32_t c = g.keyboard->Page->ToUnicode(video.Char(column, row));
      if (w.Ascii() && c >= 0x80) {
        // The picture's box lines in ASCII.
        line += c == U'─' ? '-' : c == U'│' ? '|' : '+';
      } else {
        platform::AppendUtf8(line, c);
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    w.Line(line);
  }
  std::string key = "  ";
  // Levels count from 1 and the legend's texts from 0.
  for (int l = 1; l <= 4; ++l) {
    key += w.Shade(l, w.Options().Colour ? "   " : w.Mark(l) + w.Mark(l) + w.Mark(l)) + " " +
           legend[static_cast<std::size_t>(l - 1)] + "  ";
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  w.Line(key);
}

// Needs at least one key, which WriteHeatMap checks. 3 wrong of 40 is 7.5 per cent, level 3. The
// limits are repeated in the legend that WriteGroup passes, so the two must change together.
int ErrorLevel(const LetterStats& s) {
  const double rate = static_cast<double>(s.wrong) * 100 / static_cast<double>(s.keys);
  return rate < 2 ? 1 : rate < 5 ? 2 : rate < 10 ? 3 : 4;
}

int TimeLevel(const LetterStats& s) {
  // A letter may have keys but no timed right one; it then stays unmarked.
  if (s.wait.n == 0) return 0;
  const double ms = s.wait.Mean();
  return ms < 200 ? 1 : ms < 300 ? 2 : ms < 450 ? 3 : 4;
}

// Prints two independent rankings side by side, so each row takes an entry from either list and
// may lack one of them.
void WriteWeakest(Writer& w, const Group& g) {
  // The ten weakest letters beside the ten slowest pairs.
  std::vector<std::size_t> weak;
  for (std::size_t i = 0; i < g.letters.size(); ++i) {
    if (g.letters[i].wrong > 0) weak.push_back(i);
  }
  // Called for letters with an error, which have at least one key, so the divisor is not 0.
  const auto rate = [&](std::size_t i) {
    return static_cast<double>(g.letters[i].wrong) / static_cast<double>(g.letters[i].keys);
  };
  // Highest rate first, then the more errors; the code point settles what is left, so the order
  // does not depend on the sort.
  std::sort(weak.begin(), weak.end(), [&](std::size_t a, std::size_t b) {
    if (rate(a) != rate(b)) return rate(a) > rate(b);
    if (g.letters[a].wrong != g.letters[b].wrong) return g.letters[a].wrong > g.letters[b].wrong;
    return g.letter[a] < g.letter[b];
  });
  weak.resize(std::min<std::size_t>(weak.size(), 10));

  struct Pair {
    std::size_t from, to;
    const Moments* m;
  };
  std::vector<Pair> pairs;
  for (std::size_t a = 0; a < g.letter.size(); ++a) {
    for (std::size_t b = 0; b < g.letter.size(); ++b) {
      // Slots index both sides of the table, so only the part up to the number of letters in use
      // is searched.
      const Moments& m = g.pairs[a * kMaxLetters + b];
      if (m.n >= kPairMinimum) pairs.push_back({a, b, &m});
    }
  }
  std::sort(pairs.begin(), pairs.end(), [&](const Pair& x, const Pair& y) {
    if (x.m->Mean() != y.m->Mean()) return x.m->Mean() > y.m->Mean();
    return std::pair(g.letter[x.from], g.letter[x.to]) < std::pair(g.letter[y.from], g.letter[y.to]);
  });
  pairs.resize(std::min<std::size_t>(pairs.size(), 10));

  w.Heading(Left("Weakest letters", 40) + "Slowest letter pairs");
  w.Line("  " + Left("letter", 8) + Right("keys", 8) + Right("errors", 8) + Right("rate", 9) +
         "     " + Left("pair", 6) + Right("count", 8) + Right("mean", 10));
  for (std::size_t i = 0; i < std::max(weak.size(), pairs.size()); ++i) {
    std::string line = "  ";
    if (i < weak.size()) {
      const LetterStats& s = g.letters[weak[i]];
      line += Left(w.Letter(g.letter[weak[i]]), 8) + Right(Int(s.keys), 8) +
              Right(Int(s.wrong), 8) + Right(Format("%.1f %%", rate(weak[i]) * 100), 9);
    } else {
      // As wide as the four columns on the left, 8 + 8 + 8 + 9, so the pairs stay in place when
      // the letters run out.
      line += std::string(33, ' ');
    }
    if (i < pairs.size()) {
      line += "     " + Left(w.Letter(g.letter[pairs[i].from]) + w.Letter(g.letter[pairs[i].to]), 6) +
              Right(Int(pairs[i].m->n), 8) + Right(Format("%.0f ms", pairs[i].m->Mean()), 10);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    w.Line(line);
  }
  if (weak.empty()) w.Line("  no errors");
}

void WriteConfusions(Writer& w, const Group& g) {
  // Joins the two places where Line counts confusions. No pair is in both: a letter gets its slot
  // at first sight or, once they are used up, not at all.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> confusions(g.confusions.begin(),
                                                                 g.confusions.end());
  for (std::size_t a = 0; a < g.letter.size(); ++a) {
    for (std::size_t b = 0; b < g.letter.size(); ++b) {
      if (const std::uint64_t n = g.confused[a * kMaxLetters + b]) {
        // Packed in the same way as the keys of g.confusions, so that both kinds sort and unpack
        // alike.
        confusions.emplace_back((std::uint64_t{g.letter[a]} << 32) | g.letter[b], n);
      }
    }
  }
  std::sort(confusions.begin(), confusions.end(), [](const auto& a, const auto& b) {
    // Commonest first; equal counts go by the awaited letter, then by the typed one.
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  confusions.resize(std::min<std::size_t>(confusions.size(), 10));
  w.Heading("Commonest confusions (the letter awaited " + w.Arrow() + " the key hit)");
  if (confusions.empty()) w.Line("  none");
  std::string line = " ";
  for (std::size_t i = 0; i < confusions.size(); ++i) {
    const auto expected = static_cast<char32_t>(confusions[i].first >> 32);
    const auto typed = static_cast<char32_t>(confusions[i].first & 0xffffffff);
    line += " " + Left(w.Letter(expected) + " " + w.Arrow() + " " + w.Letter(typed) + Right(Int(confusions[i].second), 6), 14);
    // Five entries of 15 columns make a row; the second condition writes out a last row that is
    // not full.
    if (i % 5 == 4 || i + 1 == confusions.size()) {
      while (line.back() == ' ') line.pop_back();
      w.Line(line);
      line = " ";
    }
  }
}

void WriteRecords(Writer& w, const Group& g, std::int64_t today) {
  w.Heading("Records");
  // Speed is still -1 when no finished line had a speed, and the record is then left out.
  if (g.best.speed >= 0) {
    w.Line("  " + Left("Best line", 16) + std::to_string(g.best.speed) + " characters a minute, " +
           Int(g.best.errors) + (g.best.errors == 1 ? " error, " : " errors, ") +
           DateText(g.best.day));
  }
  std::int64_t run = 0, best_run = 0, best_end = 0, last = 0;
  for (const auto& [day, stats] : g.days) {
    // Days 10, 11 and 13 give runs of 1, 2 and 1. This relies on the map's order by day.
    run = (run > 0 && day == last + 1) ? run + 1 : 1;
    last = day;
    // Of equally long runs the earliest is kept, because a later one has to be longer. Its first
    // day follows from the end and the length.
    if (run > best_run) {
      best_run = run;
      best_end = day;
    }
  }
  if (best_run > 0) {
    w.Line("  " + Left("Longest run", 16) + std::to_string(best_run) +
           (best_run == 1 ? " day" : " days in a row, " + DateText(best_end - best_run + 1) + " to") +
           (best_run == 1 ? ", " : " ") + DateText(best_end));
  }
  std::vector<std::int32_t> today_speeds;
  std::vector<std::int32_t> week_speeds;
  for (const auto& [day, stats] : g.days) {
    if (day == today) today_speeds = stats.speeds;
    // From today - 7 to today - 1, so today does not weigh in the figure it is compared with.
    if (day < today && day >= today - 7) week_speeds.insert(week_speeds.end(), stats.speeds.begin(), stats.speeds.end());
  }
  // Must not be given an empty list, as it divides by the size; both uses test for that first.
  const auto mean = [](const std::vector<std::int32_t>& v) {
    double sum = 0;
    for (const std::int32_t x : v) sum += x;
    return sum / static_cast<double>(v.size());
  };
  const std::string week = week_speeds.empty()
                               ? "no practice in the seven days before"
                               : "the seven days before: " + Format("%.0f", mean(week_speeds));
  w.Line("  " + Left("Today", 16) +
         (today_speeds.empty() ? "no line yet"
                               : Format("%.0f", mean(today_speeds)) + " characters a minute") +
         "; " + week);
}

// Sums the waits by pair of fingers twice, over each period for the sparklines and over everything
// for the figures and the choice of rows.
void WriteTransitions(Writer& w, const Group& g, const std::vector<Period>& periods) {
  w.Heading("Rhythm per finger-to-finger transition (unevenness of the waits, %)");
  if (!g.keyboard) {
    w.Line("  (no fingers without the keyboard picture)");
    return;
  }
  // With the columns before it a row comes to 74 characters, within the report's 80.
  constexpr std::size_t kSpark = 24;
  std::array<Moments, kFingers * kFingers> total{};
  std::vector<std::array<Moments, kFingers * kFingers>> per_period;
  for (const Period& period : periods) {
    std::array<Moments, kFingers * kFingers> sum{};
    for (const DayStats* d : period.days) {
      for (std::size_t t = 0; t < sum.size(); ++t) sum[t].Add(d->transitions[t]);
    }
    for (std::size_t t = 0; t < sum.size(); ++t) total[t].Add(sum[t]);
    per_period.push_back(sum);
  }
  std::vector<std::size_t> shown;
  for (std::size_t t = 0; t < total.size(); ++t) {
    // The second test also covers the figure printed below, which is read from the optional
    // without another check.
    if (total[t].n >= kTransitionMinimum && total[t].Unevenness()) shown.push_back(t);
  }
  std::sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
    // Most used first, equal counts by finger numbers.
    return total[a].n != total[b].n ? total[a].n > total[b].n : a < b;
  });
  shown.resize(std::min<std::size_t>(shown.size(), 12));
  if (shown.empty()) {
    w.Line("  not yet enough keys");
    return;
  }
  w.Line("  " + Left("from", 10) + Left("to", 10) + Right("keys", 8) + Right("mean", 9) +
         Right("rhythm", 8) + "   over the latest days and weeks");
  // One scale for every row, so that the rows compare.
  const std::size_t first = per_period.size() > kSpark ? per_period.size() - kSpark : 0;
  double top = 0;
  for (const std::size_t t : shown) {
    for (std::size_t p = first; p < per_period.size(); ++p) {
      top = std::max(top, per_period[p][t].Unevenness().value_or(0));
    }
  }
  for (const std::size_t t : shown) {
    std::vector<std::optional<double>> spark;
    for (std::size_t p = first; p < per_period.size(); ++p) {
      // A period with fewer than two waits has no unevenness and leaves a gap in the sparkline.
      spark.push_back(per_period[p][t].Unevenness());
    }
    // Entry 31 splits into 31 / 9 = 3 and 31 % 9 = 4: from L index to R index.
    w.Line("  " + Left(kFingerNames[t / kFingers], 10) + Left(kFingerNames[t % kFingers], 10) +
           Right(Int(total[t].n), 8) + Right(Format("%.0f ms", total[t].Mean()), 9) +
           Right(Format("%.0f", *total[t].Unevenness()), 8) + "   " +
           Sparkline(spark, top, w.Options().Plot));
  }
}

void WriteBeat(Writer& w, const Group& g) {
  // Besides sparing an empty section, this makes sure that some bin holds a key; the searches for
  // the first and last bin would not stop otherwise.
  if (g.beat.n == 0) return;
  w.Heading("Keys against the metronome's beat");
  // The signed mean tells early from late, the mean distance how far off: keys at -40 and +40 ms
  // average 0 but are 40 ms from the beat.
  const double mean = g.beat.Mean();
  w.Line("  " + Int(g.beat.n) + " keys with the metronome on: " + Format("%.0f", std::abs(mean)) +
         " ms " + (mean < 0 ? "early" : "late") + " on average, " +
         Format("%.0f", g.beat_distance.Mean()) + " ms from the beat");
  // The fullest bin gets the longest bar, while the per cent printed beside it is of all keys.
  const std::uint64_t largest = *std::max_element(g.beat_bins.begin(), g.beat_bins.end());
  // The bins from the first to the last that holds a key.
  std::size_t first = 0;
  std::size_t last = g.beat_bins.size() - 1;
  while (g.beat_bins[first] == 0) ++first;
  while (g.beat_bins[last] == 0) --last;
  for (std::size_t b = first; b <= last; ++b) {
    std::string label;
    if (b == 0) {
      label = "earlier";
    } else if (b == g.beat_bins.size() - 1) {
      label = "later";
    } else {
      // Undoes the shift made when counting: entry 1 is (1 - 1 - 5) * 50 = -250, the bin from -250
      // to -200.
      const int from = (static_cast<int>(b) - 1 - kBeatBins / 2) * kBeatBinMs;
      label = Format("%+.0f", from) + " to " + Format("%+.0f", from + kBeatBinMs);
    }
    const double share = static_cast<double>(g.beat_bins[b]) / static_cast<double>(g.beat.n);
    w.Line("  " + Left(label, 14) + Right(Format("%.0f %%", share * 100), 6) + "  " +
           HorizontalBar(static_cast<double>(g.beat_bins[b]) / static_cast<double>(largest), 50,
                         w.Options().Plot));
  }
}

// The local date and time of a UTC moment at the offset.
std::string MomentText(std::int64_t utc_ms, std::int32_t offset_minutes) {
  const platform::HistoryTime time{utc_ms, offset_minutes};
  const std::int64_t local = utc_ms + std::int64_t{offset_minutes} * 60000;
  // Minutes since local midnight: 605 prints as 10:05.
  const std::int64_t minute = (local - platform::LocalDay(time) * 86400000) / 60000;
  char text[32];
  std::snprintf(text, sizeof text, " %02lld:%02lld", static_cast<long long>(minute / 60),
                static_cast<long long>(minute % 60));
  return DateText(platform::LocalDay(time)) + text;
}

// At 18.2 ticks a second, 12 ticks a beat are 60 * 18.2 / 12 = 91 beats a minute. The ticks must
// not be 0.
std::string TempoText(std::int32_t ticks) {
  return std::to_string(ticks) + (ticks == 1 ? " tick" : " ticks") + " a beat (" +
         Format("%.0f", 60 * static_cast<double>(platform::kTicksPerSecond) / ticks) +
         " beats a minute)";
}

// Reports the lesson's stored state, then the unlocks over time, then the tempo ladder gathered by
// Line. The first two come from the lesson itself, so they can be shown even when no line was
// typed to the metronome.
void WriteLessons(Writer& w, const Group& g) {
  if (!g.lesson) return;
  const platform::StoredLesson& lesson = *g.lesson;
  // The letters are named from the plan only while it holds every letter unlocked: a plan that
  // has changed since (the language's files) would name others.
  const LessonOrderFor& order_of = w.Options().LessonOrder;
  // The callback may be unset; letters are then counted but not named.
  std::u32string order = order_of ? order_of(g.language, g.layout) : std::u32string();
  std::int64_t most = lesson.Unlocked;
  for (const platform::StoredLessonUnlock& u : lesson.Unlocks) {
    // Unlocks from before the lessons started over belong to an earlier round and do not count.
    if (u.ReachedMs >= lesson.StartedMs) most = std::max(most, u.Unlocked);
  }
  if (most > static_cast<std::int64_t>(order.size())) order.clear();
  // Names the letters from `from` up to but not including `to`. The bounds are clamped to the
  // plan, so a cleared one gives an empty text.
  const auto letters = [&](std::int64_t from, std::int64_t to) {
    std::string text;
    for (std::int64_t i = std::max<std::int64_t>(from, 0);
         i < std::min<std::int64_t>(to, static_cast<std::int64_t>(order.size())); ++i) {
      text += (text.empty() ? "" : " ") + w.Letter(order[static_cast<std::size_t>(i)]);
    }
    return text;
  };
  const auto local = [&](std::int64_t utc_ms) {
    return platform::HistoryTime{utc_ms, g.OffsetAt(utc_ms, w.Options().Now.OffsetMinutes)};
  };
  w.Heading("Lessons");
  // Clamped at 0 first, because the conversion would turn a negative count into a huge one.
  std::string unlocked = Int(static_cast<std::uint64_t>(std::max<std::int64_t>(lesson.Unlocked, 0)));
  if (!order.empty()) unlocked += " of " + Int(order.size()) + ": " + letters(0, lesson.Unlocked);
  w.Line("  " + Left("Letters unlocked", 18) + unlocked);
  if (!order.empty() && lesson.Unlocked > 0) {
    w.Line("  " + Left("Newest letter", 18) + letters(lesson.Unlocked - 1, lesson.Unlocked));
  }
  if (lesson.StartedMs > 0) {
    w.Line("  " + Left("Started over", 18) + MomentText(lesson.StartedMs, local(lesson.StartedMs).OffsetMinutes));
  }
  // TempoText divides by the period, so one of 0 takes the other branch.
  if (lesson.BeatPeriod > 0) {
    w.Line("  " + Left("Tempo now", 18) + TempoText(lesson.BeatPeriod) + ", " +
           std::to_string(lesson.GoodLines) +
           (lesson.GoodLines == 1 ? " good line" : " good lines") + " in a row");
  } else {
    w.Line("  " + Left("Tempo now", 18) + "not set yet (the metronome was off in every lesson)");
  }

  // The unlocks since the lessons last started over.
  std::vector<platform::StoredLessonUnlock> unlocks;
  for (const platform::StoredLessonUnlock& u : lesson.Unlocks) {
    if (u.ReachedMs >= lesson.StartedMs && u.Unlocked > 0) unlocks.push_back(u);
  }
  w.Heading("Letters unlocked over time");
  if (unlocks.empty()) w.Line("  none yet");
  std::int64_t before = 0;
  for (const platform::StoredLessonUnlock& u : unlocks) {
    // The first row names all letters so far and later ones just those gained: after 5 letters, a
    // row for 6 shows a plus and the sixth. A count that has not grown is listed in full.
    std::string added = u.Unlocked > before && before > 0 ? letters(before, u.Unlocked)
                                                          : letters(0, u.Unlocked);
    if (!added.empty() && u.Unlocked > before && before > 0) added = "+ " + added;
    w.Line("  " + Left(MomentText(u.ReachedMs, local(u.ReachedMs).OffsetMinutes), 20) + Right(Int(static_cast<std::uint64_t>(u.Unlocked)), 4) +
           "  " + added);
    before = u.Unlocked;
  }
  if (!unlocks.empty()) {
    // The count at the end of each day, from the first unlock to today.
    const auto day_of = [&](std::int64_t ms) { return platform::LocalDay(local(ms)); };
    const std::int64_t first = day_of(unlocks.front().ReachedMs);
    // The chart runs on to today, or to the last unlock if that is later.
    const std::int64_t last =
        std::max(day_of(unlocks.back().ReachedMs), platform::LocalDay(w.Options().Now));
    std::vector<std::optional<double>> counts;
    std::vector<std::string> labels;
    std::size_t next = 0;
    double count = 0;
    // Goes back at most 160 days from the last, more than the 144 values a braille chart of this
    // width can hold, so no day that would fit is lost.
    for (std::int64_t day = std::max(first, last - 2 * kWidth); day <= last; ++day) {
      // Takes in all unlocks up to the end of the day, so the first day drawn starts with the
      // count reached before it. The unlocks have to be in order of time.
      while (next < unlocks.size() && day_of(unlocks[next].ReachedMs) <= day) {
        count = static_cast<double>(unlocks[next++].Unlocked);
      }
      // Days without an unlock repeat the count, so the bars form steps without gaps.
      counts.push_back(count);
      labels.push_back(DateText(day));
    }
    w.Line();
    w.Line("  Letters unlocked at the end of each day");
    for (const std::string& line : BarChart(counts, labels, 4, kWidth, w.Options().Plot)) w.Line(line);
  }

  w.Heading("Tempo ladder, lines with the metronome on since the lessons began");
  w.Line("  (the history keeps the tempo now; its steps are read from the lines' tempo)");
  if (g.lesson_days.empty()) {
    w.Line("  no such line yet");
    return;
  }
  w.Line("  " + Left("", 12) + Right("Lines", 6) + Right("Tempo, ticks a beat", 22) +
         Right("Faster", 8) + Right("Slower", 8) + Right("From the beat", 15));
  for (const auto& [day, d] : g.lesson_days) {
    // A day that ended on the tempo it began with shows one number, even if it changed in between;
    // the Faster and Slower columns still count those steps.
    const std::string tempo = d.first_tempo == d.last_tempo
                                  ? std::to_string(d.last_tempo)
                                  : std::to_string(d.first_tempo) + " " + w.Arrow() + " " +
                                        std::to_string(d.last_tempo);
    w.Line("  " + Left(DateText(day), 12) + Right(Int(d.lines), 6) + Right(tempo, 22) +
           Right(std::to_string(d.faster), 8) + Right(std::to_string(d.slower), 8) +
           Right(d.distance.n ? Format("%.0f ms", d.distance.Mean()) : "-", 15));
  }
}

// Prints all sections for one group. Periods and their figures are built once and shared, so the
// table, the charts and the transitions divide the time in the same way.
void WriteGroup(Writer& w, const Group& g) {
  std::string heading = g.language + ", layout " + g.layout;
  if (!g.alphabet_title.empty()) heading += " (" + g.alphabet_title + ")";
  w.Line();
  w.Line(w.Options().Colour ? "\x1b[1;4m" + heading + "\x1b[0m" : heading);
  WriteTotals(w, g);
  const std::vector<Period> periods = Periods(g);
  std::vector<PeriodFigures> figures;
  for (const Period& p : periods) figures.push_back(Figures(p));
  WritePeriods(w, periods, figures);
  WritePlots(w, periods, figures);
  // The texts stand for levels 1 to 4 and must match the limits in ErrorLevel, as the next call's
  // must match TimeLevel.
  WriteHeatMap(w, g, "Error rate per key", ErrorLevel,
               {"under 2 %", "2 to 5 %", "5 to 10 %", "10 % or more"});
  WriteHeatMap(w, g, "Mean time per key", TimeLevel,
               {"under 200 ms", "200 to 300", "300 to 450", "450 ms or more"});
  WriteWeakest(w, g);
  WriteConfusions(w, g);
  WriteRecords(w, g, platform::LocalDay(w.Options().Now));
  WriteTransitions(w, g, periods);
  WriteBeat(w, g);
  WriteLessons(w, g);
}

}  // namespace

// Returns the source's error text, or an empty one on success. On an error nothing has been
// written to the output.
std::string WriteReport(platform::HistorySource& source, const platform::HistoryQuery& query,
                        const ReportOptions& options, std::ostream& out) {
  Collector collector(options);
  if (std::string error = source.Read(query, collector); !error.empty()) return error;
  Writer w(out, options);
  w.Line("Tapir progress report, " + DateText(platform::LocalDay(options.Now)) +
         (options.Narrowed.empty() ? "" : ": " + options.Narrowed));
  bool any = false;
  for (auto& [key, group] : collector.Groups()) {
    // A group can come from a session or lesson without lines; without days it has nothing to
    // report.
    if (group.days.empty()) continue;
    any = true;
    WriteGroup(w, group);
  }
  if (!any) {
    w.Line();
    w.Line("No practice recorded" + std::string(options.Narrowed.empty() ? "" : " there") + ".");
  }
  return {};
}

}  // namespace tapir::report
