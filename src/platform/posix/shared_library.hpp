#pragma once

#include <dlfcn.h>

#include <optional>

namespace tapir::platform {

// Looks up `name` in a library opened with dlopen, as the function type it is stored as.
template <typename Function>
bool FindFunction(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Opens the shared library `soname` and fills a table of its functions with find_all(library,
// table), which says whether it found them all. Nothing when the library or one of its functions
// cannot be had. A library whose functions were all found stays loaded.
template <typename Table, typename FindAll>
std::optional<Table> LoadFunctions(const char* soname, FindAll find_all) {
  void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  Table table{};
  if (!find_all(library, table)) {
    dlclose(library);
    return std::nullopt;
  }
  return table;
}

}  // namespace tapir::platform
