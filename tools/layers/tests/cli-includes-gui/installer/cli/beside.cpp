// One front end reaching into the other.

#include "installer/gui/app.hpp"
