#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tapir::support {

// How often the thread of that name in a process has gone to sleep or been preempted, by its
// /proc status; -1 when the process has no such thread. `process` is a PID or "self".
inline long ThreadSwitches(const std::string& process, const std::string& name) {
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + process + "/task", error)) {
    std::string task_name;
    if (!std::getline(std::ifstream(task.path() / "comm"), task_name) || task_name != name) {
      continue;
    }
    std::ifstream status(task.path() / "status");
    long switches = 0;
    for (std::string row; std::getline(status, row);) {
      if (row.find("ctxt_switches:") != std::string::npos) {
        switches += std::stol(row.substr(row.find(':') + 1));
      }
    }
    return switches;
  }
  return -1;
}

}  // namespace tapir::support
