#pragma once

#include "platform/lesson_history.hpp"

namespace tapir::lesson {

using platform::LessonHistory;
using platform::LessonKey;
using platform::LessonProgress;
using platform::LetterOccurrence;
using platform::NoLessonHistory;

}  // namespace tapir::lesson
