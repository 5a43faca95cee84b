#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports.hpp"

namespace tapir::langdata {

// What the data search path is made from; main reads it from the process once, tests give it.
// An empty field stands for a variable that is unset or empty.
struct SearchEnvironment {
  std::string Home{};           // HOME
  std::string XdgDataHome{};    // XDG_DATA_HOME
  std::string XdgDataDirs{};    // XDG_DATA_DIRS
  std::string XdgConfigHome{};  // XDG_CONFIG_HOME
  std::string Executable{};     // the running program's own absolute path; empty when unknown
};

// Returns true iff a regular file of that name exists.
using FileExists = std::function<bool(const std::string& name)>;

// The check made of the file service: a name exists iff it opens for reading.
FileExists OpensForReading(platform::FileService& files);

// The folder that stands for the current folder in the lists below.
inline constexpr std::string_view kCurrentFolder = ".";

// The folders a language is looked for in, in order, each once: the current folder;
// XDG_DATA_HOME/tapir (default ~/.local/share/tapir); every XDG_DATA_DIRS folder with /tapir
// appended (default /usr/local/share:/usr/share); ../share/tapir beside the executable (an
// installation under any prefix); for a binary in a checkout's build folder (any folder but one
// named bin, where an installed program lives), data beside it (the build's ready copy of the
// shipped languages) and then ../data (the checkout's own data/).
// Relative XDG values are ignored, as the XDG base directory rules ask.
std::vector<std::string> LanguageFolders(const SearchEnvironment& env);

// Where one run's data files come from.
struct DataLocation {
  // The language's file names are this followed by ".alp", ".gl4", ".trn" and ".lng": the name as
  // typed for the current folder, for a path, and when the language is found nowhere; otherwise
  // the folder's path joined with the name.
  std::string LanguageBase;
  // The folder that holds the language's table, "." for the current folder; empty when not found.
  std::string LanguageFolder;
  // "color.ini" in the current folder, or the path of the first one found after it.
  std::string ColorFile;
  bool Found = false;
  // The folders searched for the language; empty for a name holding a '/'.
  std::vector<std::string> Searched;
};

// Finds the language's files: a name holding a '/' is a path taken exactly as typed; any other
// name is looked for as NAME.gl4 in LanguageFolders(), the first folder holding it giving every
// file. color.ini comes from the current folder, then XDG_CONFIG_HOME/tapir (default
// ~/.config/tapir), then the language's folder.
DataLocation LocateData(std::string_view language, const SearchEnvironment& env,
                        const FileExists& exists);

// The line shown after a missing table's message: the folders searched, in order.
std::string SearchedFoldersLine(const std::vector<std::string>& folders);

// The name of a file in a folder; a file of the current folder keeps its bare name.
std::string FileInFolder(std::string_view folder, std::string_view name);

}  // namespace tapir::langdata
