#pragma once
// Network facts and the few socket calls the phone link needs from the operating system. No Qt types,
// so the Windows twin can be checked for syntax anywhere. Sockets are plain handles; -1 is none.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plataforma {

// The local IPv4 address the system would use to reach `destino` (dotted IPv4) on UDP port 80: a
// connected UDP socket sends nothing, it only makes the system pick the outward interface. Empty when
// the system refuses any step.
std::string ip_local_hacia(const std::string& destino);

using Socket = std::intptr_t;
inline constexpr Socket SIN_SOCKET = -1;

// A non-blocking TCP listener on every IPv4 interface at `puerto` (0: the system picks one). A port held
// by another program is refused (no port sharing), while one left in TIME_WAIT by our own last run is
// taken. On failure returns SIN_SOCKET and the system's reason in `error`.
Socket escuchar(int puerto, int& puerto_real, std::string& error);

// Every call below returns at once. A socket taken from the listener is non-blocking already; any
// other one is made so by `sin_bloqueo`.
bool sin_bloqueo(Socket s);
// A connection waiting on the listener, or SIN_SOCKET when none is waiting. `fallo` is set when the
// system refused for another reason (out of descriptors, say), so that the caller can back off.
Socket aceptar_ya(Socket oyente, bool& fallo);
inline constexpr long ESPERA = -1;  // nothing to read, or no room to write, yet
inline constexpr long FALLO = -2;   // the connection broke
// Up to `n` bytes: the count, 0 when the peer closed, ESPERA or FALLO.
long recibir_ya(Socket s, char* destino, std::size_t n);
// Up to `n` bytes: the count sent, ESPERA or FALLO. Never raises a signal.
long enviar_ya(Socket s, const char* datos, std::size_t n);
void cerrar(Socket s);

// One socket of a wait: what it waits for, and after the wait whether it is ready (or broken).
struct Espera {
    Socket s = SIN_SOCKET;
    bool leer = false;
    bool escribir = false;
    bool lista = false;
};
// Waits until one of them is ready or `espera_ms` has passed (-1: no limit).
void esperar_varios(std::vector<Espera>& esperas, int espera_ms);

// Lets another thread end a wait in esperar_varios: wait on `para_esperar()` for reading.
class Despertador {
public:
    Despertador();
    ~Despertador();
    Despertador(const Despertador&) = delete;
    Despertador& operator=(const Despertador&) = delete;
    bool valido() const { return lado_lectura_ != SIN_SOCKET; }
    Socket para_esperar() const { return lado_lectura_; }
    void despertar();
    // Drops the wake-ups received so far.
    void vaciar();

private:
    Socket lado_lectura_ = SIN_SOCKET;
    Socket lado_escritura_ = SIN_SOCKET;
};

}  // namespace plataforma
