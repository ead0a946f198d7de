#pragma once
// Network facts and the few socket calls the phone link needs from the operating system. No Qt types,
// so the Windows twin can be checked for syntax anywhere. Sockets are plain handles; -1 is none.
#include <cstddef>
#include <cstdint>
#include <string>

namespace plataforma {

// The local IPv4 address the system would use to reach `destino` (dotted IPv4) on UDP port 80: a
// connected UDP socket sends nothing, it only makes the system pick the outward interface. Empty when
// the system refuses any step.
std::string ip_local_hacia(const std::string& destino);

using Socket = std::intptr_t;
inline constexpr Socket SIN_SOCKET = -1;

// A TCP listener on every IPv4 interface at `puerto` (0: the system picks one). A port held by another
// program is refused (no port sharing), while one left in TIME_WAIT by our own last run is taken.
// On failure returns SIN_SOCKET and the system's reason in `error`.
Socket escuchar(int puerto, int& puerto_real, std::string& error);
// The next connection, waiting at most `espera_ms`; SIN_SOCKET when none came (or on error).
Socket aceptar(Socket oyente, int espera_ms);
// Up to `n` bytes, waiting at most `espera_ms` for the first: the count, 0 when the peer closed, -1 on
// timeout or error.
long recibir(Socket s, char* destino, std::size_t n, int espera_ms);
// Everything, or false (peer gone, error). Never raises a signal.
bool enviar_todo(Socket s, const char* datos, std::size_t n);
void cerrar(Socket s);

}  // namespace plataforma
