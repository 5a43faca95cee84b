/*
 * Carries a lesson from line to line: which letters are unlocked, how well each was typed lately,
 * and the tempo ladder. The constructor restores all of this from the history. Record then adds
 * keys to the window of their letter, AfterLine judges the windows and updates the progress, and
 * KeepProgress saves it, so they are to be called in that order. The unlocked letters are the
 * first unlocked_ entries of the plan, and an index into the plan is also the index into recent_.
 */
#include "lesson/lesson.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "metronome/metronome.hpp"

namespace tapir::lesson {

// recent_ takes its size from the member plan_, because the parameter has been moved from by then.
// For this plan_ must stay declared before recent_.
Lesson::Lesson(LessonPlan plan, const LessonSettings& settings, const platform::CodePage& page,
               LessonHistory& history, LessonKey key)
    : plan_(std::move(plan)),
      settings_(settings),
      history_(history),
      key_(std::move(key)),
      recent_(plan_.letters.size()) {
  unlocked_ = std::min(plan_.first_lesson, plan_.letters.size());
  if (const std::optional<LessonProgress> saved = history_.LoadProgress(key_)) {
    progress_ = *saved;
    // With 26 letters and a first lesson of 6, a saved 30 becomes 26 and a saved 4 becomes 6. The
    // min above ensures that the lower bound is not over the upper one, as clamp requires.
    unlocked_ = std::clamp(saved->unlocked, unlocked_, plan_.letters.size());
    ladder_.Restart(saved->good_lines);
  }
  // Written back because the saved count may just have been clamped, or there was nothing saved.
  progress_.unlocked = unlocked_;
  const auto wanted = static_cast<std::size_t>(settings_.occurrences);
  std::vector<char32_t> letters;
  for (const PlannedLetter& letter : plan_.letters)
    letters.push_back(page.ToUnicode(letter.letter));
  const std::vector<std::vector<LetterOccurrence>> last =
      history_.LastOccurrences(key_, letters, wanted);
  for (std::size_t i = 0; i < plan_.letters.size() && i < last.size(); ++i) {
    // Keeps the tail of the list, which is ordered from oldest to newest: of 25 occurrences with
    // 20 wanted, the first 5 are left out.
    const std::size_t skip = last[i].size() > wanted ? last[i].size() - wanted : 0;
    recent_[i].assign(last[i].begin() + static_cast<std::ptrdiff_t>(skip), last[i].end());
  }
}

langdata::LetterSet Lesson::Letters() const {
  langdata::LetterSet set = langdata::LetterSet::Only({});
  for (std::size_t i = 0; i < unlocked_; ++i) set.Add(plan_.letters[i].position);
  return set;
}

void Lesson::Drill(langdata::ErrorTally& tally) const {
  for (std::size_t i = 0; i < unlocked_; ++i) {
    if (MasteryAt(i).mastered) continue;
    // The caller's tally itself is raised by one per unmastered letter, so repeated calls on the
    // same tally add up.
    std::uint16_t& count = tally[plan_.letters[i].position];
    count = static_cast<std::uint16_t>(count + 1);
  }
}

std::optional<std::size_t> Lesson::IndexOf(std::uint8_t letter) const {
  const auto found = std::find_if(plan_.letters.begin(), plan_.letters.end(),
                                  [&](const PlannedLetter& p) { return p.letter == letter; });
  if (found == plan_.letters.end()) return std::nullopt;
  return static_cast<std::size_t>(found - plan_.letters.begin());
}

void Lesson::Record(std::uint8_t letter, const LetterOccurrence& occurrence) {
  const std::optional<std::size_t> index = IndexOf(letter);
  if (!index) return;
  std::deque<LetterOccurrence>& recent = recent_[*index];
  // The oldest entries drop out once the window holds more than settings_.occurrences, so early
  // mistakes stop counting. Locked letters of the plan are recorded as well.
  recent.push_back(occurrence);
  while (recent.size() > static_cast<std::size_t>(settings_.occurrences)) recent.pop_front();
}

Mastery Lesson::MasteryAt(std::size_t index) const {
  // Measured afresh from the window on each call, so a result follows the latest Record with no
  // cache to renew.
  const std::vector<LetterOccurrence> recent(recent_[index].begin(), recent_[index].end());
  return MeasureMastery(recent, settings_);
}

LineOutcome Lesson::AfterLine(const LadderLine& line, std::optional<std::int16_t> beat_period) {
  LineOutcome outcome;
  std::vector<Mastery> unlocked;
  // Mastery is taken for the letters unlocked before this line, and one line unlocks at most one
  // more.
  for (std::size_t i = 0; i < unlocked_; ++i) unlocked.push_back(MasteryAt(i));
  if (unlocked_ < plan_.letters.size() && ShouldUnlock(unlocked, line.unevenness, settings_)) {
    ++unlocked_;
    outcome.unlocked = true;
  }
  // With the metronome off the ladder is not asked, and its run and the saved beat period stay as
  // they were.
  if (beat_period) {
    outcome.tempo = ladder_.AfterLine(line, settings_);
    std::int16_t period = *beat_period;
    // The period is the time between beats, so a smaller one is faster.
    if (outcome.tempo == LadderMove::kFaster) --period;
    if (outcome.tempo == LadderMove::kSlower) ++period;
    period = std::clamp(period, metronome::kFastestBeatPeriod, metronome::kSlowestBeatPeriod);
    // At the end of the range the clamp undoes the step, and the outcome then reports no change of
    // tempo. The ladder has started a new run all the same.
    if (period == *beat_period) outcome.tempo = LadderMove::kStay;
    progress_.beat_period = period;
  }
  progress_.unlocked = unlocked_;
  // Read after the ladder has judged the line, so that the saved run includes it.
  progress_.good_lines = ladder_.GoodLines();
  return outcome;
}

void Lesson::KeepProgress() { history_.SaveProgress(key_, progress_); }

std::optional<bool> Lesson::IsUnlocked(std::uint8_t letter) const {
  const std::optional<std::size_t> index = IndexOf(letter);
  // No value means that the letter is not in the plan, which callers must tell apart from false, a
  // planned letter still locked.
  if (!index) return std::nullopt;
  return *index < unlocked_;
}

std::optional<Mastery> Lesson::MasteryOf(std::uint8_t letter) const {
  const std::optional<std::size_t> index = IndexOf(letter);
  if (!index) return std::nullopt;
  return MasteryAt(*index);
}

std::optional<KeyState> Lesson::KeyStateOf(std::uint8_t letter) const {
  const std::optional<std::size_t> index = IndexOf(letter);
  if (!index) return std::nullopt;
  if (*index >= unlocked_) return KeyState::kLocked;
  // Tested before mastery, so the newest letter shows as newest even when it is mastered. Adding 1
  // on the left avoids subtracting from an unsigned count.
  if (*index + 1 == unlocked_) return KeyState::kNewest;
  const Mastery mastery = MasteryAt(*index);
  if (mastery.mastered) return KeyState::kMastered;
  // Without an occurrence there is no error rate to judge, and the letter counts as still being
  // learned.
  if (mastery.occurrences > 0 && mastery.error_percent > settings_.error_limit) {
    return KeyState::kMissed;
  }
  return KeyState::kLearning;
}

namespace {

// In a code page one byte is one character, so cutting at 80 bytes cannot split a character.
ShortString Bytes(const std::string& text) { return ShortString(text.substr(0, 80)); }

}  // namespace

ShortString Lesson::LettersRow(std::optional<std::int16_t> beat_period) const {
  std::string row =
      " Lesson " + std::to_string(unlocked_) + "/" + std::to_string(plan_.letters.size()) + ": ";
  for (std::size_t i = 0; i < unlocked_; ++i) row += static_cast<char>(plan_.letters[i].letter);
  // With the whole plan unlocked there is no next letter, and unlocked_ would index past the end.
  if (unlocked_ < plan_.letters.size()) {
    row += "  next ";
    row += static_cast<char>(plan_.letters[unlocked_].letter);
  }
  if (beat_period) {
    row += "  | beat " + std::to_string(*beat_period) + " ticks, " +
           std::to_string(ladder_.GoodLines()) + "/" + std::to_string(settings_.ladder_lines) +
           " good lines";
  }
  return Bytes(row);
}

ShortString Lesson::ProgressRow() const {
  // Needs at least one unlocked letter, as Newest() does, because the index is unlocked_ - 1.
  const Mastery newest = MasteryAt(unlocked_ - 1);
  const long target = std::lround(TargetMilliseconds(settings_));
  std::string row = " Target " + std::to_string(settings_.target_cpm) + "/min (" +
                    std::to_string(target) + " ms a key), at most " +
                    std::to_string(std::lround(settings_.error_limit)) + " % missed | ";
  row += static_cast<char>(Newest().letter);
  row += ": " + std::to_string(newest.occurrences) + "/" + std::to_string(settings_.occurrences);
  // Mean and error rate are left out until there is something to measure. They are rounded for
  // display only: 3.4 shows as "3 %", while KeyStateOf compares the unrounded figure with the
  // limit.
  if (newest.occurrences > 0) {
    row += ", " + std::to_string(std::lround(newest.mean_milliseconds)) + " ms, " +
           std::to_string(std::lround(newest.error_percent)) + " %";
  }
  if (newest.mastered) row += ", mastered";
  return Bytes(row);
}

}  // namespace tapir::lesson
