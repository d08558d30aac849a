// An engine file that draws.

#include <imgui.h>
