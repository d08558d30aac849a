// An engine file that reaches into a front end.

#include "installer/cli/answer.hpp"
#include "installer/engine/engine.hpp"
