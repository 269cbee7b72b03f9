#pragma once

// The host's control and utility library: everything the module uses from zkLib.
// Routines named as in the host library are at global scope; the interaction hook is zk::.

#include "zklib/comboboxvalue.h"
#include "zklib/customcombobox.h"
#include "zklib/dates.h"
#include "zklib/datetimepicker.h"
#include "zklib/inifile.h"
#include "zklib/interactionhook.h"
#include "zklib/listsort.h"
#include "zklib/msgbox.h"
#include "zklib/utils.h"
#include "zklib/variantlist.h"
