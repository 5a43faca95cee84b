#pragma once

#include <string>

// Compressed input, known by its first bytes rather than its name.
namespace tapir::tools {

// The bytes unpacked when they are a gzip, xz or bzip2 stream (or several, one after another),
// else as they are; a damaged stream is a failure naming `name`.
std::string Unpacked(const std::string& name, std::string bytes);

}  // namespace tapir::tools
