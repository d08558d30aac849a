// The command line reaching up into the window.

#include "installer/gui/app.hpp"
