// Identifiers of the executable's resources.
#pragma once

// The group icon, also the window class's icon.
#define IDI_APP_ICON 101
