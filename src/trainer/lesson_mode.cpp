/*
 * Prints a language's lesson plan and asks before a lesson starts over, both on plain streams
 * without the practice screen. PrintLessonPlan locates, checks and loads the language's files, has
 * the plan computed from the table, the alphabet and the key rows, and passes it to
 * WriteLessonPlan. Letters stay bytes of the language's code page until they are written, when the
 * page turns them into UTF-8.
 */
#include "trainer/lesson_mode.hpp"

#include <cstdio>
#include <memory>

#include "langdata/code_page_setting.hpp"
#include "langdata/search_path.hpp"
#include "platform/utf8.hpp"
#include "trainer/trainer.hpp"

namespace tapir::trainer {

namespace {

std::string Utf8Letter(const platform::CodePage& page, std::uint8_t letter) {
  std::string text;
  platform::AppendUtf8(text, page.ToUnicode(letter));
  return text;
}

// The share of part in whole, padded to four places so that the columns line up: 5 of 200 gives "
// 2.5 %". A whole of 0 gives 0.0 instead of a division by zero.
std::string Percent(std::int64_t part, std::int64_t whole) {
  char text[16];
  std::snprintf(text, sizeof text, "%4.1f %%",
                whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return text;
}

}  // namespace

std::string LessonLayoutName(const langdata::LayoutNames& names) {
  return names.layout.empty() ? "language" : names.layout;
}

void WriteLessonPlan(std::ostream& out, const lesson::LessonPlan& plan,
                     const platform::CodePage& page, const std::string& title,
                     const std::string& layout) {
  std::int64_t total = 0;
  std::int64_t first = 0;
  for (std::size_t i = 0; i < plan.letters.size(); ++i) {
    total += plan.letters[i].count;
    if (i < plan.first_lesson) first += plan.letters[i].count;
  }
  out << "Lessons of " << title << ", keyboard " << layout << ": " << plan.letters.size()
      << " letters\n";
  out << "First lesson, " << plan.first_lesson << " letters (" << Percent(first, total)
      << " of the text): ";
  // Indexes without a check: first_lesson must not exceed the number of letters.
  for (std::size_t i = 0; i < plan.first_lesson; ++i) {
    out << Utf8Letter(page, plan.letters[i].letter);
  }
  out << "\nThen one at a time, by count halved per step of reach from the home row:\n";
  for (std::size_t i = plan.first_lesson; i < plan.letters.size(); ++i) {
    const lesson::PlannedLetter& letter = plan.letters[i];
    char number[24];
    std::snprintf(number, sizeof number, "%4zu", i + 1);
    out << number << "  " << Utf8Letter(page, letter.letter) << "  " << Percent(letter.count, total)
        << "  reach " << letter.reach << '\n';
  }
}

int PrintLessonPlan(const std::vector<std::string>& language_arguments,
                    const ProgramEnvironment& environment, platform::FileService& files,
                    std::ostream& out, std::ostream& err) {
  const langdata::DataLocation data =
      langdata::LocateData(LanguageNameFromArguments(language_arguments), environment.search,
                           langdata::OpensForReading(files));
  const std::string& language = data.LanguageBase;
  langdata::CheckDataFiles(files, language, data.ColorFile);
  const platform::CodePage& page = langdata::LanguageCodePage(files, language);
  langdata::CheckLanguageEncoding(files, language, page);
  const std::optional<langdata::LayoutChoice> layout =
      langdata::LayoutFromEnvironment(files, page, environment.layout);
  langdata::KeyTranslation keys{};
  langdata::LanguageTexts texts;
  langdata::ColorSettings colors;
  langdata::LoadSettings(files, language, data.ColorFile, keys, texts, colors);
  // Must come before PlanFromTable, which takes the key rows from texts; otherwise the plan would
  // be that of the language's own keyboard.
  if (layout) langdata::ApplyLayout(*layout, texts, keys);
  langdata::Alphabet alphabet;
  langdata::LoadAlphabet(files, language + ".alp", alphabet);
  const std::optional<lesson::LessonPlan> plan =
      lesson::PlanFromTable(files, language + ".gl4", alphabet, texts.KeyRows, texts.NumberRow);
  if (!plan || plan->letters.empty()) {
    // The table is opened once more only to choose the message: a missing file, or one that is
    // there but yields no letters.
    std::unique_ptr<platform::File> table;
    if (files.Open(language + ".gl4", table) != 0) {
      err << "tapir: File \"" << language << ".gl4\" not found.\n";
      if (!data.Found && !data.Searched.empty()) {
        err << langdata::SearchedFoldersLine(data.Searched) << '\n';
      }
      err << "Try 'tapir --list' for the languages found.\n";
    } else {
      table->Close();
      err << "tapir: File \"" << language << ".gl4\" gives no letters to learn.\n";
    }
    return 1;
  }
  std::string title;
  for (std::size_t i = 0; i < alphabet.Name.size(); ++i) {
    platform::AppendUtf8(title, page.ToUnicode(alphabet.Name[i]));
  }
  WriteLessonPlan(out, *plan, page,
                  title + " (" + LanguageNameFromArguments(language_arguments) + ")",
                  LessonLayoutName(environment.layout));
  // Buffered text may fail only when it is flushed, so the stream is tested afterwards; status 0
  // then means the plan was written out.
  out.flush();
  if (out) return 0;
  err << "tapir: write error\n";
  return 1;
}

bool ConfirmLessonReset(std::istream& in, std::ostream& out, const lesson::LessonKey& key,
                        const std::optional<lesson::LessonProgress>& progress) {
  out << "Start the lessons of " << key.language << " on keyboard " << key.layout << " over";
  if (progress) out << " (" << progress->unlocked << " letters unlocked)";
  out << "? [y/N] " << std::flush;
  std::string answer;
  // At the end of input no Enter has ended the prompt's line, so a newline is written here.
  if (!std::getline(in, answer)) {
    out << '\n';
    return false;
  }
  // Only the first character counts: "yes" agrees, " yes" with a leading space does not.
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace tapir::trainer
