// A library loaded on demand that reaches into the installer's own error type.

#include "installer/core/error.hpp"
