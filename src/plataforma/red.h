#pragma once
// Network facts the phone link needs from the operating system. No Qt types, so the Windows twin can be
// checked for syntax anywhere.
#include <string>

namespace plataforma {

// The local IPv4 address the system would use to reach `destino` (dotted IPv4) on UDP port 80: a
// connected UDP socket sends nothing, it only makes the system pick the outward interface. Empty when
// the system refuses any step.
std::string ip_local_hacia(const std::string& destino);

}  // namespace plataforma
