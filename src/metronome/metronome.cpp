#include "metronome/metronome.hpp"

#include "screen/beep.hpp"

namespace tapir::metronome {

void Metronome::InstallMetronome() {
  if (hook_installed_) return;
  previous_ = timer_.Routine();
  timer_.SetRoutine(this);
  hook_installed_ = true;
}

void Metronome::RemoveMetronome() {
  tone_.StopTone();
  timer_.SetRoutine(previous_);
  hook_installed_ = false;
}

void Metronome::OnTick() {
  previous_->OnTick();
  ++ticks_since_beat_;
  tick_parity_ = (tick_parity_ + 1) % 2;
  if (ticks_since_beat_ >= BeatPeriod.load(std::memory_order_relaxed)) {
    ticks_since_beat_ = 0;
    if (MetronomeOn.load(std::memory_order_relaxed) != 0 &&
        TypingActive.load(std::memory_order_relaxed) != 0) {
      screen::Beep(tone_, kBeatHz, tick_parity_ == 0 ? 20 : 40);
    }
  }
}

}  // namespace tapir::metronome
