#include "langdata/text_file_reader.hpp"
