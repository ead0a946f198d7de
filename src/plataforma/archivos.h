#pragma once
// Durable file steps for the copies of the database: a copy is written under a temporary name, flushed
// to the disk, moved over its final name, and the folder entry flushed too, so that after a power cut
// the final name holds either the previous copy or the new one whole. Paths are UTF-8. No Qt types, so
// the Windows twin can be checked for syntax anywhere.
#include <cstdint>
#include <functional>
#include <string>

namespace plataforma {

// What went wrong in a file step: nothing (empty text) on success, else the system's description of the
// failure and its number as an errno value (Windows' own codes are given as the nearest errno), by which
// the caller picks the sentence for the user.
struct FallaDeArchivo {
    int numero = 0;
    std::string texto{};
    bool empty() const { return texto.empty(); }
};

// Writes the file's data and size out to the disk.
FallaDeArchivo vaciar_a_disco(const std::string& ruta);

// Moves `origen` over `destino` (replacing it) and writes the change of the folder out to the disk.
FallaDeArchivo reemplazar_a_disco(const std::string& origen, const std::string& destino);

// Copies the first `largo` bytes of the open file `origen` (a POSIX descriptor, or a Windows HANDLE,
// as an integer) into a new file `destino` with the system's own file copy, without moving `origen`'s
// position and without closing it. `destino` is created for this user only (replaced when present).
FallaDeArchivo copiar_abierto(std::intptr_t origen, std::int64_t largo, const std::string& destino);

// Copies the whole file `origen` into `destino` (created for this user only, replaced when present).
FallaDeArchivo copiar_archivo(const std::string& origen, const std::string& destino);

// An exclusive advisory lock on the file at `ruta` (created for this user when missing), held until
// soltar_cerrojo or the process's end, a killed one included: a handle, or -1 when another holder has it
// (when `esperar` is false) or the file cannot be opened.
std::intptr_t tomar_cerrojo(const std::string& ruta, bool esperar);
void soltar_cerrojo(std::intptr_t cerrojo);

// Whether the open file `origen` (as above) is the file at `ruta`.
bool es_el_archivo(std::intptr_t origen, const std::string& ruta);

namespace pruebas {
// Tests only: `observador` is told each step before it runs: ("copiar", new file), ("vaciar", file),
// ("reemplazar", final name), ("carpeta", folder). An empty function stops the observing.
void observar_disco(std::function<void(const std::string& paso, const std::string& ruta)> observador);
}  // namespace pruebas

}  // namespace plataforma
