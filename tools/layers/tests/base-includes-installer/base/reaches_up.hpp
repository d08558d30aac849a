#pragma once
// A base header that reaches up into the engine.

#include "installer/engine/engine.hpp"
