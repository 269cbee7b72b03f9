#pragma once

// divrin-server desk-config: the configuration the desks of a deployment share (the server's
// address, its certificate authority, the deployment key), printed for the administrator to
// install as /etc/fundhost/fundhost.conf on every desk.
namespace divrin::server::cli {

struct Options;

// --config the server's configuration (its ParamCipherKey), --server the address the desks
// log in to, --ca-file the certificate authorities' file on the desks (optional).
int deskConfigCommand(const Options &o);

} // namespace divrin::server::cli
