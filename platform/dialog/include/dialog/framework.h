// Everything a dialog program includes.
#pragma once

#include "dialog/app.h"
#include "dialog/dialog.h"
#include "dialog/gdi.h"
#include "dialog/message_map.h"
#include "dialog/resources.h"
#include "dialog/system.h"
#include "dialog/win_types.h"
#include "dialog/window.h"
#include "dialog/window_dc.h"
