#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "langdata/alphabet.hpp"
#include "langdata/layout_choice.hpp"
#include "langdata/settings.hpp"
#include "lesson/lesson_history.hpp"
#include "lesson/plan.hpp"
#include "platform/code_page.hpp"
#include "trainer/command_line.hpp"

namespace tapir::trainer {

// The keyboard layout the history and a lesson's progress are kept under: TAPIR_LAYOUT's value,
// or "language" for the language's own keyboard.
std::string LessonLayoutName(const langdata::LayoutNames& names);

// The plan as `tapir --learn --plan` prints it, in UTF-8: a heading, the first lesson's letters
// with their share of the text, then every later letter with its place, share and reach.
void WriteLessonPlan(std::ostream& out, const lesson::LessonPlan& plan,
                     const platform::CodePage& page, const std::string& title,
                     const std::string& layout);

// `tapir --learn --plan [LANGUAGE]`: finds and reads the language as the trainer does (its
// layout from the environment), prints the plan and returns 0; a table that cannot be read is
// told on err with status 1. Data errors end by ProgramExit, as the trainer's do.
int PrintLessonPlan(const std::vector<std::string>& language_arguments,
                    const ProgramEnvironment& environment, platform::FileService& files,
                    std::ostream& out, std::ostream& err);

// Asks on out whether the lesson of that language and layout is to start over, and reads the
// answer from in: yes for a line beginning with y or Y, no for anything else or none.
bool ConfirmLessonReset(std::istream& in, std::ostream& out, const lesson::LessonKey& key,
                        const std::optional<lesson::LessonProgress>& progress);

}  // namespace tapir::trainer
