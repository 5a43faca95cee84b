#pragma once

// The practice history kept in memory, and a clock the test moves by hand.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/history.hpp"
#include "platform/ports.hpp"

namespace tapir::fakes {

class MemoryHistoryStore : public platform::HistoryStore {
 public:
  struct Session {
    platform::HistorySession Start;
    std::optional<platform::HistoryTime> End;
    std::vector<platform::HistoryLine> Lines;
  };
  std::vector<Session> sessions;
  // The call (counting every call from 0) that fails, and every one after it, as a real store's
  // failure leaves it unusable for the run.
  std::optional<int> fail_from_call;

  bool BeginSession(const platform::HistorySession& session) override {
    if (Fails()) return false;
    sessions.push_back({session, std::nullopt, {}});
    return true;
  }
  bool RecordLine(const platform::HistoryLine& line) override {
    if (Fails() || sessions.empty()) return false;
    sessions.back().Lines.push_back(line);
    return true;
  }
  bool EndSession(platform::HistoryTime end) override {
    if (Fails() || sessions.empty()) return false;
    sessions.back().End = end;
    return true;
  }

 private:
  bool Fails() {
    const int call = calls_++;
    return fail_from_call && call >= *fail_from_call;
  }
  int calls_ = 0;
};

// Real time and the monotonic count, each moved by the test.
class ManualHistoryClock : public platform::HistoryClock {
 public:
  platform::HistoryTime now{1'700'000'000'000, 60};
  std::int64_t monotonic_us = 0;
  platform::HistoryTime Now() const override { return now; }
  std::int64_t MonotonicMicroseconds() const override { return monotonic_us; }
};

}  // namespace tapir::fakes
