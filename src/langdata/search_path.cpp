/*
 * Works out where a run's data files come from by building ordered lists of folders without
 * duplicates and asking the caller's exists check about one candidate after another. LocateData
 * settles the language first, over the list from LanguageFolders or straight from a typed path,
 * and only then color.ini, since the language's folder is the last place tried for it. Both lists
 * go through AddFolder, which keeps the order of precedence. No state is kept between calls.
 */
#include "langdata/search_path.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace tapir::langdata {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultDataDirs = "/usr/local/share:/usr/share";

// The folder's path in one spelling, so that duplicates are seen: no "." or ".." steps and no
// trailing separator.
std::string Normal(const fs::path& folder) {
  // Only the text is worked on, so links are not resolved and the folder need not exist:
  // "/opt/x/bin/../share/tapir" becomes "/opt/x/share/tapir". The size test in the loop keeps the
  // root "/" from being stripped to nothing.
  std::string text = folder.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// A folder met again is dropped and its first place in the list stands, so an earlier source keeps
// its precedence.
void AddFolder(std::vector<std::string>& folders, const fs::path& folder) {
  const std::string text = folder == kCurrentFolder ? std::string(kCurrentFolder) : Normal(folder);
  if (std::find(folders.begin(), folders.end(), text) == folders.end()) folders.push_back(text);
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// An XDG base folder: the variable's value when it is an absolute path, else HOME + fallback;
// empty when neither can be had.
fs::path BaseFolder(const std::string& value, const std::string& home, std::string_view fallback) {
  // A relative value counts as unset: "data" with HOME "/home/u" still gives
  // "/home/u/.local/share" for the data folder.
  if (IsAbsolute(value)) return value;
  if (IsAbsolute(home)) return fs::path(home) / fallback;
  return {};
}

}  // namespace

std::vector<std::string> LanguageFolders(const SearchEnvironment& env) {
  std::vector<std::string> folders;
  AddFolder(folders, kCurrentFolder);
  const fs::path data_home = BaseFolder(env.XdgDataHome, env.Home, ".local/share");
  if (!data_home.empty()) AddFolder(folders, data_home / "tapir");
  const std::string_view dirs = env.XdgDataDirs.empty() ? kDefaultDataDirs : env.XdgDataDirs;
  // With "/a:/b" the steps are start 0, end 2, then start 3, end 5; start then becomes 6, past the
  // size of 5, and the loop stops. The min turns a failed find into the end of the text, and empty
  // pieces fail IsAbsolute.
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string_view dir = dirs.substr(start, end - start);
    if (IsAbsolute(dir)) AddFolder(folders, fs::path(dir) / "tapir");
    start = end + 1;
  }
  if (IsAbsolute(env.Executable)) {
    const fs::path bin = fs::path(env.Executable).parent_path();
    // For "/opt/x/bin/tapir" this adds "/opt/x/share/tapir". For "/src/build/tapir" it adds
    // "/src/share/tapir", followed below by "/src/build/data" and "/src/data".
    AddFolder(folders, bin / ".." / "share" / "tapir");
    // A program in a bin folder is installed; only a build folder has the checkout's data.
    if (bin.filename() != "bin") {
      AddFolder(folders, bin / "data");
      AddFolder(folders, bin / ".." / "data");
    }
  }
  return folders;
}

FileExists OpensForReading(platform::FileService& files) {
  // The service is captured by reference, so it must outlive the returned function.
  return [&files](const std::string& name) {
    std::unique_ptr<platform::File> file;
    return files.Open(name, file) == 0;
  };
}

std::string FileInFolder(std::string_view folder, std::string_view name) {
  if (folder == kCurrentFolder) return std::string(name);
  return (fs::path(folder) / name).string();
}

DataLocation LocateData(std::string_view language, const SearchEnvironment& env,
                        const FileExists& exists) {
  DataLocation location;
  const std::string table = std::string(language) + ".gl4";
  if (language.find('/') != std::string_view::npos) {
    location.LanguageBase = language;
    location.Found = exists(table);
    if (location.Found) {
      const fs::path parent = fs::path(std::string(language)).parent_path();
      location.LanguageFolder = parent.empty() ? "/" : parent.string();
    }
  } else {
    location.Searched = LanguageFolders(env);
    location.LanguageBase = language;
    for (const std::string& folder : location.Searched) {
      // Only the table decides; the language's other files are then expected in the same folder,
      // even if one of them is missing there and a later folder has it.
      if (exists(FileInFolder(folder, table))) {
        location.Found = true;
        location.LanguageFolder = folder;
        location.LanguageBase = FileInFolder(folder, language);
        break;
      }
    }
  }

  std::vector<std::string> color_folders;
  AddFolder(color_folders, kCurrentFolder);
  const fs::path config_home = BaseFolder(env.XdgConfigHome, env.Home, ".config");
  if (!config_home.empty()) AddFolder(color_folders, config_home / "tapir");
  if (location.Found) AddFolder(color_folders, location.LanguageFolder);
  // The bare name stays when no folder has the file, so ColorFile is never empty.
  location.ColorFile = "color.ini";
  for (const std::string& folder : color_folders) {
    const std::string name = FileInFolder(folder, "color.ini");
    if (exists(name)) {
      location.ColorFile = name;
      break;
    }
  }
  return location;
}

std::string SearchedFoldersLine(const std::vector<std::string>& folders) {
  std::string line = "Folders searched: ";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) line += ", ";
    line += folders[i];
  }
  return line;
}

}  // namespace tapir::langdata
