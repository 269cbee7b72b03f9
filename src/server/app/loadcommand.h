#pragma once

// divrin-server load: the daily synchronisation of account books, operators, their rights and
// securities from the accounting system's files, all in one transaction.
namespace divrin::server::cli {

struct Options;

// Reads every file first, then applies them in the order books, operators, rights, securities
// in one transaction, and prints per file how many rows were added, changed, unchanged and
// refused (each refusal with its line and reason). One refusal anywhere, or --dry-run, and
// nothing changes. Exit code 1 when anything was refused.
int loadCommand(const Options &o);

} // namespace divrin::server::cli
