#pragma once

namespace brivalo {

// The configurator from start to end: configuration, login, a recovery reset, then the main
// window until it is closed. Returns the process exit status.
int run_configurator();

} // namespace brivalo
