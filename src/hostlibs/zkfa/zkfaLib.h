#pragma once

// The host's service library: everything the module uses from zkfaLib.
// Routines named as in the host library are at global scope; transports and the login
// plumbing are in namespace zkfa.

#include "zkfa/adodata.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/combobook.h"
#include "zkfa/grants.h"
#include "zkfa/httptransport.h"
#include "zkfa/loginform.h"
#include "zkfa/reportactions.h"
#include "zkfa/session.h"
#include "zkfa/transport.h"
#include "zkfa/waitform.h"
#include "zkfa/xmloperator.h"
