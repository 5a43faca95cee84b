#include "langdata/alphabet.hpp"
